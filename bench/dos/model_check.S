/* A .COM program whose costs are known by counting its instructions: it
   keeps 64 KB of its memory (DOS runs a child only in memory left free),
   installs an interrupt-8 handler, writes 100 bytes to the card's memory
   data port at two instructions a byte, programs timer channel 0 and runs
   its child.

   Without HEAVY the timer runs at 100 Hz (divisor 11932) and the handler is
   five instructions, two of them 32-bit (66h), with one port access.
   With HEAVY the timer runs at 1 kHz (divisor 1193, 999.85 us) and the
   handler's first 700 runs are 10,000 instructions with one port access:
   2,501 us on the 386SX-16, two and a half periods; later runs take 12
   instructions, so the program gets time again. */
    .code16
    .text
    .globl _start
_start:
    movw    $0x4A00, %ax                /* the block at ES (the PSP) to 64 KB */
    movw    $0x1000, %bx
    int     $0x21
    movw    $0x2508, %ax                /* interrupt 8 to DS:DX */
    movw    $handler, %dx
    int     $0x21

    movw    $0x327, %dx                 /* card memory data, base 0x220 */
    movw    $100, %cx
1:  outb    %al, %dx
    loop    1b

    movb    $0x36, %al                  /* channel 0, low then high, mode 3 */
    outb    %al, $0x43
#ifdef HEAVY
    movw    $1193, %ax
#else
    movw    $11932, %ax
#endif
    outb    %al, $0x40
    movb    %ah, %al
    outb    %al, $0x40

    movw    $0x4B00, %ax                /* run the child */
    movw    $child, %dx
    movw    $parameters, %bx
    int     $0x21
    movw    $0x4C00, %ax
    int     $0x21

handler:
#ifdef HEAVY
    pushw   %cx                         /* 1 */
    pushw   %ax                         /* 2 */
    movw    $9990, %cx                  /* 3 */
    decw    %cs:heavyRuns               /* 4 */
    jns     1f                          /* 5 */
    movw    $1, %cx                     /*     6 */
1:  loop    1b                          /* 9,995; 7 */
    movb    $0x20, %al
    outb    %al, $0x20                  /* end of interrupt */
    popw    %ax
    popw    %cx
    iret                                /* 10,000; 12 */
heavyRuns:
    .word   700
#else
    pushl   %eax                        /* 66h */
    movb    $0x20, %al
    outb    %al, $0x20                  /* end of interrupt */
    popl    %eax                        /* 66h */
    iret
#endif

child:
    .asciz  "main.pcx"
parameters:
    .word   0, 0x80, 0, 0x5C, 0, 0x6C, 0
