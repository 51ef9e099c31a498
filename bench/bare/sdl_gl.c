/* The floor of a windowed start: a program that links SDL2, opens a window with a GL 3.3 core context
 * the way the game asks for one, clears it, swaps once and says "first frame" as the game does
 * (LONGSHOT_REPORT_FIRST_FRAME), so that both are timed from exec to the same line. GL's two entry
 * points come from SDL, so nothing but SDL is linked. */
#include <SDL.h>
#include <stdio.h>
#include <string.h>

typedef void (*ClearColorFn)(float, float, float, float);
typedef void (*ClearFn)(unsigned int);

int main(int argc, char** argv) {
    SDL_Window* window;
    SDL_GLContext context;
    ClearColorFn clearColor;
    ClearFn clear;
    void* entry;
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    /* Copied rather than cast: ISO C has no conversion from an object pointer to a function pointer. */
    entry = SDL_GL_GetProcAddress("glClearColor");
    memcpy(&clearColor, &entry, sizeof entry);
    entry = SDL_GL_GetProcAddress("glClear");
    memcpy(&clear, &entry, sizeof entry);
    if (!clearColor || !clear) {
        fprintf(stderr, "no glClear\n");
        return 1;
    }
    clearColor(0.1f, 0.1f, 0.1f, 1.0f);
    clear(0x00004000u | 0x00000100u); /* colour and depth */
    SDL_GL_SwapWindow(window);
    printf("first frame\n");
    fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
