// For bench/window.sh: the least an SDL program can do for each measured
// state, to compare kavent with.
//   bare_sdl idle          one picture, then SDL_WaitEvent
//   bare_sdl present RATE  a new 640 x 480 picture uploaded and presented
//                          at 2x RATE times a second (vsync where offered)
//   bare_sdl first         one picture as soon as possible, then idle
// The renderer is kavent's: SDL's software renderer without the OpenGL test
// for the window surface (SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
// in the environment choose otherwise, as they do for kavent).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 640, kHeight = 480 };

static uint32_t pixels[kWidth * kHeight];

static void Paint(int frame) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[y * kWidth + x] = ((x + frame) & 64) != 0 ? 0xAAAAAAu : 0x0000AAu;
    }
  }
}

static void Show(SDL_Renderer* renderer, SDL_Texture* texture) {
  SDL_UpdateTexture(texture, NULL, pixels, kWidth * 4);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bare_sdl idle | present RATE | first\n");
    return 2;
  }
  const char* mode = argv[1];
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        2 * kWidth, 2 * kHeight, 0);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : NULL;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                  : NULL;
  if (texture == NULL) {
    fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  Paint(0);
  Show(renderer, texture);
  SDL_Event event;
  if (strcmp(mode, "present") == 0) {
    const double rate = argc > 2 ? atof(argv[2]) : 60.0;
    const Uint64 period = (Uint64)(SDL_GetPerformanceFrequency() / (rate > 0 ? rate : 60.0));
    Uint64 next = SDL_GetPerformanceCounter();
    for (int frame = 1;; ++frame) {
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return 0;
      }
      Paint(frame);
      Show(renderer, texture);
      next += period;
      const Uint64 now = SDL_GetPerformanceCounter();
      if (now < next) {
        SDL_Delay((Uint32)((next - now) * 1000 / SDL_GetPerformanceFrequency()));
      } else {
        next = now;
      }
    }
  }
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
  }
  SDL_Quit();
  return 0;
}
