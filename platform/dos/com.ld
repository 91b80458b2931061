/* A .COM image: one segment, loaded at offset 0x100 after the PSP. The file
   holds code and initialised data; .bss and the stack follow it in memory
   and must end below the pattern buffer at 0x8100. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        /* MUZAK.COM's processor check runs first and falls through into
           the start-up code on a 386. */
        *(.text.guard)
        *(.text.entry)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* PlayerData at the offset that launcher/layout.h gives it (the symbol
       playerDataPlace comes from there), where the emulated PC puts it too.
       The file holds zeros up to it. A program without it (the tests' DOS
       child) goes on here. */
    PROVIDE(playerDataPlace = .);
    PROVIDE(playerDataImage = playerDataPlace);
    ASSERT(. <= playerDataPlace, "code and data reach PlayerData: move playerDataOffset up in launcher/layout.h")
    .playerdata playerDataPlace : { *(.playerdata) }
    ASSERT(playerDataImage == playerDataPlace, "PlayerData is not at playerDataOffset")
    /* Nothing runs constructors; the build must not need any. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors cannot run in a .COM program")

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_top = __bss_end + 1024;
    ASSERT(__stack_top <= 0x8100, "program, data and stack reach the pattern buffer at 0x8100")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
