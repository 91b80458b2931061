// Keeps 64 KB, loads "muzak.pcx" into the card, plays it while "main.pcx"
// runs with the launcher's own command line, then fades out and exits 0.
#include "launcher/launcher.h"

#include "platform/platform.h"

constexpr uint16_t masterPicMaskPort = 0x21;

const char moduleFileName[] = "muzak.pcx";
const char childProgramName[] = "main.pcx";

static uint16_t moduleHandle;

// The segments are the PSP's, filled in at start.
static ExecParams execParams = {0, {pspCommandTail, 0}, {pspFirstFcb, 0}, {pspSecondFcb, 0}};

uint16_t moduleRead(uint32_t position, uint16_t count, uint16_t segment, uint16_t offset) {
    dosSeek(moduleHandle, position);
    return dosRead(moduleHandle, count, segment, offset);
}

void keepLauncherBlock() { dosResizeBlock(pspSegment(), launcherBlockParagraphs); }

bool moduleOpen(const char* name) { return dosOpenReadOnly(name, &moduleHandle); }

void moduleClose() { dosClose(moduleHandle); }

bool launcherLoad(ModuleReader reader) {
    return playerLoad(reader, uint16_t(pspSegment() + patternBufferParagraphs)) == 0;
}

void launcherMain() {
    uint16_t psp = pspSegment();
    execParams.commandTail.segment = psp;
    execParams.firstFcb.segment = psp;
    execParams.secondFcb.segment = psp;

    keepLauncherBlock();
    if (moduleOpen(moduleFileName)) {
        playerInit(gf1BasePort);
        if (launcherLoad(moduleRead)) {
            playerStart();
            dosExec(childProgramName, &execParams);  // whatever it did, the music ends now
            playerStop();
            portWrite8(masterPicMaskPort, 0x00);  // every line of the master PIC enabled
        }
        moduleClose();
    }
    dosTerminate(0);
}
