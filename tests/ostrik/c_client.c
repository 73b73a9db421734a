/* A C program that includes only ostrik.h and links only libostrik.so: the contract is C and
 * the library exports what it declares. */
#include "ostrik.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    OstrikEngine *engine = CreateEngine();
    if (engine == NULL)
        return 1;
    int32_t number = 0;
    char text[OSTRIK_ERROR_TEXT_SIZE];
    if (LoadMacro(engine, "/nonexistent/x.bqm", &number, text) == 0 || number != -1 ||
        strstr(text, "cannot open x.bqm") == NULL) {
        fprintf(stderr, "LoadMacro: %d %s\n", number, text);
        return 1;
    }
    uint8_t buffer[OSTRIK_OUTPUT_BUFFER_SIZE];
    if (ExecuteMacro(engine) == 0 || FetchOutput(engine, OSTRIK_OUTPUT_MESSAGE, buffer) == 0)
        return 1;
    SetBusMode(engine, 2);
    SetVirtualKey(engine, OSTRIK_KEY_UP, 1);
    AbortMacro(engine);
    StopEngine(engine);
    DestroyEngine(engine);
    return 0;
}
