// For bench/window.sh: counts SDL_RenderPresent and SDL_UpdateTexture calls
// of the program it is preloaded into, and stamps the first present that
// follows an upload (the first picture) and counts presents before any
// upload (blank frames) and the longest time between presents, in a small shared file that the
// script reads while the program runs. Built with -DLAUNCHER it is the
// launcher instead: it stamps the moment before exec into the same file.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

struct Counters {
  volatile int64_t exec_ns;           // the launcher, just before exec
  volatile int64_t first_picture_ns;  // after the first present that shows an upload
  volatile uint64_t presents;
  volatile uint64_t uploads;
  volatile uint64_t presents_before_upload;  // a blank frame before the first picture
  volatile int64_t last_present_ns;
  volatile int64_t max_gap_ns;  // the longest time between two presents (the script zeroes it)
};

static int64_t NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static struct Counters* Map(const char* path) {
  if (path == NULL) return NULL;
  const int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return NULL;
  if (ftruncate(fd, sizeof(struct Counters)) != 0) {
    close(fd);
    return NULL;
  }
  void* at = mmap(NULL, sizeof(struct Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return at == MAP_FAILED ? NULL : (struct Counters*)at;
}

#ifdef LAUNCHER

// launch FILE PROGRAM ARGS...
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: launch COUNTERS-FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  struct Counters* c = Map(argv[1]);
  if (c == NULL) return 2;
  c->first_picture_ns = 0;
  c->presents = 0;
  c->uploads = 0;
  c->presents_before_upload = 0;
  setenv("KAVENT_SHIM_FILE", argv[1], 1);
  c->exec_ns = NowNs();
  execvp(argv[2], argv + 2);
  perror("exec");
  return 127;
}

#else

static struct Counters* counters;
static int uploaded;

static struct Counters* Get(void) {
  if (counters == NULL) counters = Map(getenv("KAVENT_SHIM_FILE"));
  return counters;
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  if (real == NULL) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  struct Counters* c = Get();
  if (c == NULL) return;
  ++c->presents;
  const int64_t now = NowNs();
  if (c->last_present_ns != 0 && now - c->last_present_ns > c->max_gap_ns) {
    c->max_gap_ns = now - c->last_present_ns;
  }
  c->last_present_ns = now;
  if (!uploaded) ++c->presents_before_upload;
  if (uploaded && c->first_picture_ns == 0) c->first_picture_ns = NowNs();
}

int SDL_UpdateTexture(void* texture, const void* rect, const void* pixels, int pitch) {
  static int (*real)(void*, const void*, const void*, int);
  if (real == NULL) {
    real = (int (*)(void*, const void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateTexture");
  }
  const int result = real(texture, rect, pixels, pitch);
  struct Counters* c = Get();
  if (c != NULL) ++c->uploads;
  uploaded = 1;
  return result;
}

#endif
