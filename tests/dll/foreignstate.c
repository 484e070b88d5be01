/* A host that defines an object named like the interrupt state a program
 * shares with the library (one kind per build, chosen by STATE_KIND) and
 * converts one line of text. Its argument is the shared state's version
 * number. It prints the status and the error message:
 * a library that took the object for a shared state would read its raised
 * flag and cancel the conversion.
 * The host with a null registry (STATE_KIND 7) starts with the flag down:
 * it converts, writes the PDF named by its second argument, then raises the
 * flag and converts again, printing each status and message. */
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
#elif STATE_KIND == 5
/* Smaller than the shared state: its version and flag only. */
UNPADDED struct {
    uint32_t version;
    _Bool flag;
} tsylibInterruptState = {0, 1};
#define VERSION_OFFSET 0
#elif STATE_KIND == 6
/* A function symbol of exactly the shared state's size, its bytes those of
   a state with the flag raised: only the symbol's type tells it apart. It
   lies in writable data, so that its version can be set like a state's. */
struct state {
    uint32_t version;
    _Bool flag;
    int armed, completed;
    void* slots;
};
_Static_assert(sizeof(struct state) == 24, "the size the assembly below gives the symbol");
__asm__(".data\n"
        ".globl tsylibInterruptState\n"
        ".type tsylibInterruptState, @function\n"
        ".size tsylibInterruptState, 24\n"
        ".balign 8\n"
        "tsylibInterruptState:\n"
        ".long 0\n"
        ".byte 1, 0, 0, 0\n"
        ".long -1, -1\n"
        ".quad 0\n"
        ".previous\n");
extern struct state tsylibInterruptState;
#define VERSION_OFFSET 0
#elif STATE_KIND == 7
/* The shared state's layout with the flag down and no registry. */
UNPADDED struct {
    uint32_t version;
    _Bool flag;
    int armed, completed;
    void* slots;
} tsylibInterruptState = {0, 0, -1, -1, 0};
#define VERSION_OFFSET 0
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

static void report(int32_t handle, int32_t status) {
    char message[256] = "";
    getInfoText(handle, "ERROR", message, sizeof message);
    printf("\n%d %s\n", (int)status, message); /* after the progress dots */
}

int main(int argc, char** argv) {
    if (argc != (STATE_KIND == 7 ? 3 : 2))
        return 2;
#ifdef VERSION_OFFSET
    tsylibInterruptState.version = (uint32_t)strtoul(argv[1], NULL, 0) + VERSION_OFFSET;
#else
    (void)argv;
#endif
    const int32_t handle = createHandle();
    report(handle, convertBuffer(handle, "text", "T", "one line\n", 0));
#if STATE_KIND == 7
    report(handle, writePdf(handle, argv[2]));
    tsylibInterruptState.flag = 1;
    report(handle, convertBuffer(handle, "text", "T", "one line\n", 0));
#endif
    releaseHandle(handle);
    return 0;
}
