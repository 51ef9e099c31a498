/* The floor of a headless start: a program that links SDL2 and starts it with no subsystem, then says
 * "first frame" exactly as the game does (LONGSHOT_REPORT_FIRST_FRAME), so that both are timed from
 * exec to the same line. */
#include <SDL.h>
#include <stdio.h>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (SDL_Init(0) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    printf("first frame\n");
    fflush(stdout);
    SDL_Quit();
    return 0;
}
