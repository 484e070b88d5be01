/* A client of the installed library, built with nothing but
 * `pkg-config --cflags --libs tsylib`: one page of its own, written to the
 * file named by its argument. */
#include <stdio.h>
#include <string.h>
#include <tsylib.h>

int main(int argc, char** argv) {
    static const char content[] = "BT /Helv 24 Tf 72 700 Td (Installed library) Tj ET";
    char version[32], font[8];
    int32_t page = 0;
    int32_t handle = createHandle();
    if (argc != 2 || handle < 1)
        return 2;
    if (getInfoText(handle, "VERSION_NUMBER", version, sizeof version) != 0 ||
        addPage(handle, &page, 612, 792) != 0 || useFont(handle, page, "Helvetica", font, sizeof font) != 0 ||
        writePage(handle, page, content, (int32_t)strlen(content)) != 0 || writePdf(handle, argv[1]) != 0)
        return 1;
    printf("tsylib %s\n", version);
    return releaseHandle(handle);
}
