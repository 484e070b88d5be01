/* A host that defines an object named like the interrupt state a program
 * shares with the library (one kind per build, chosen by STATE_KIND) and
 * converts one line of text. Its argument is the shared state's version
 * number. It prints the status and the error message:
 * a library that took the object for a shared state would read its raised
 * flag and cancel the conversion. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <tsylib.h>

/* Unpadded by the address sanitizer, as the library's own. */
#if defined(__clang__)
#define UNPADDED __attribute__((no_sanitize("address")))
#else
#define UNPADDED
#endif

#if STATE_KIND == 1
/* The shared state's shape and version with something after it. */
UNPADDED struct {
    uint32_t version;
    _Bool flag;
    int armed, completed;
    void* slots;
    char more[8];
} tsylibInterruptState = {0, 1, -1, -1, 0, ""};
#define VERSION_OFFSET 0
#elif STATE_KIND == 3
/* A function of that name. */
int tsylibInterruptState(void) { return 1; }
#else
/* The shared state itself, flag raised: the library must take it; with
   STATE_KIND 2 its size and shape but another version. */
UNPADDED struct {
    uint32_t version;
    _Bool flag;
    int armed, completed;
    void* slots;
} tsylibInterruptState = {0, 1, -1, -1, 0};
#define VERSION_OFFSET (STATE_KIND == 2)
#endif

int main(int argc, char** argv) {
    char message[256] = "";
    if (argc != 2)
        return 2;
#ifdef VERSION_OFFSET
    tsylibInterruptState.version = (uint32_t)strtoul(argv[1], NULL, 0) + VERSION_OFFSET;
#else
    (void)argv;
#endif
    const int32_t handle = createHandle();
    const int32_t status = convertBuffer(handle, "text", "T", "one line\n", 0);
    getInfoText(handle, "ERROR", message, sizeof message);
    printf("\n%d %s\n", (int)status, message); /* after the progress dots */
    releaseHandle(handle);
    return 0;
}
