/* A minimal parallel walk of a directory tree, the yardstick of the scan's speed: a pool of
 * threads reads directories (readdir) and takes each entry's status (fstatat, no link
 * followed), adding up the apparent sizes; a directory found is queued for any thread,
 * opened from its parent's descriptor while few descriptors are held, else by its path.
 * Does not cross into other file systems. Prints bytes, files and directories.
 *
 *   cwalk DIR [threads]      (default: one per core)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxHeld = 512 };

struct item {
  struct item *next;
  int fd;        /* opened, or -1: open by path */
  char path[];   /* the path from the working directory */
};

static struct item *stack;
static int busy, held;
static dev_t device;
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static unsigned long long total_bytes, total_files, total_dirs;

static void push(struct item *it) {
  pthread_mutex_lock(&mu);
  it->next = stack;
  stack = it;
  if (it->fd >= 0) ++held;
  pthread_cond_signal(&more);
  pthread_mutex_unlock(&mu);
}

static struct item *make(const char *base, const char *name, int fd) {
  size_t b = strlen(base), n = strlen(name);
  struct item *it = malloc(sizeof *it + b + n + 2);
  if (!it) abort();
  memcpy(it->path, base, b);
  it->path[b] = '/';
  memcpy(it->path + b + 1, name, n + 1);
  it->fd = fd;
  return it;
}

static void walk(struct item *it) {
  int fd = it->fd >= 0 ? it->fd : open(it->path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  DIR *d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  unsigned long long bytes = 0, files = 0, dirs = 0;
  struct dirent *e;
  while ((e = readdir(d))) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
      continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bytes += (unsigned long long)st.st_size;
    if (!S_ISDIR(st.st_mode)) {
      ++files;
      continue;
    }
    ++dirs;
    if (st.st_dev != device) continue;
    int sub = -1;
    pthread_mutex_lock(&mu);
    int room = held < kMaxHeld;
    if (room) ++held;  /* reserved */
    pthread_mutex_unlock(&mu);
    if (room) sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct item *next = make(it->path, e->d_name, sub);
    pthread_mutex_lock(&mu);
    if (room) --held;  /* push counts it again if it opened */
    pthread_mutex_unlock(&mu);
    push(next);
  }
  closedir(d);
  pthread_mutex_lock(&mu);
  total_bytes += bytes;
  total_files += files;
  total_dirs += dirs;
  pthread_mutex_unlock(&mu);
}

static void *work(void *arg) {
  (void)arg;
  pthread_mutex_lock(&mu);
  for (;;) {
    while (!stack && busy) pthread_cond_wait(&more, &mu);
    if (!stack) break;  /* nothing queued and nobody reading: done */
    struct item *it = stack;
    stack = it->next;
    if (it->fd >= 0) --held;
    ++busy;
    pthread_mutex_unlock(&mu);
    walk(it);
    free(it);
    pthread_mutex_lock(&mu);
    if (--busy == 0 && !stack) pthread_cond_broadcast(&more);
  }
  pthread_mutex_unlock(&mu);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: cwalk DIR [threads]\n");
    return 2;
  }
  long n = argc > 2 ? atol(argv[2]) : sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) n = 1;
  struct stat st;
  if (lstat(argv[1], &st) != 0 || !S_ISDIR(st.st_mode)) {
    perror(argv[1]);
    return 1;
  }
  device = st.st_dev;
  struct item *root = make(argv[1], "", -1);
  root->path[strlen(argv[1])] = '\0';
  /* The first thread starts on the root before the others exist. */
  busy = 1;
  pthread_t *t = calloc((size_t)n, sizeof *t);
  pthread_create(&t[0], NULL, work, NULL);
  pthread_mutex_lock(&mu);
  busy = 0;
  root->next = stack;
  stack = root;
  pthread_cond_broadcast(&more);
  pthread_mutex_unlock(&mu);
  for (long k = 1; k < n; ++k) pthread_create(&t[k], NULL, work, NULL);
  for (long k = 0; k < n; ++k) pthread_join(t[k], NULL);
  printf("%llu bytes, %llu files, %llu directories\n", total_bytes, total_files, total_dirs);
  return 0;
}
