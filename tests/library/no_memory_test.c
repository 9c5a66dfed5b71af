/* Memory that is not there is a status through the C interface, never an
   abort: each call runs in a child process of this small program whose
   address space is then held to what it already has. */
#include "picturetext/picturetext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define UNDER_SANITIZER 1
#endif
#endif

enum { width = 4096, height = 512, literalLength = 2000000 };

static unsigned char* wide;
static char* input;
static char text[PICTURETEXT_MAX_TEXT_LENGTH + 1];

static int fit(void)
{
    unsigned char out[PICTURETEXT_RGB_BYTES];
    return picturetext_fit(wide, width, height, 4, PICTURETEXT_CONTAIN, PICTURETEXT_BACKGROUND_AUTO,
                           out, NULL);
}

static int encodeOnOneThread(void)
{
    picturetext_options options;
    picturetext_default_options(&options);
    options.max_length = 140;
    options.threads = 1;
    return picturetext_encode(wide, &options, text, sizeof text, NULL);
}

static int encodeOnFourThreads(void)
{
    return picturetext_encode_plain(wide, 140, 0, 0, 1, 4, text, sizeof text, NULL, NULL, NULL,
                                    NULL);
}

static int readText(void)
{
    return picturetext_read_text(input, literalLength + 2, text, sizeof text, NULL, NULL);
}

/* A placeholder gives a length, 0 for anything it cannot make: no_memory
   here, since the URL is a plain one (of the letters a data URL holds), only
   longer than the memory left allows to copy. */
static int placeholder(void)
{
    memset(input, 'A', literalLength + 2);
    return picturetext_placeholder(input, literalLength + 2, PICTURETEXT_PLACEHOLDER_CSS, 320, 200,
                                   1, 0, NULL, 0) == 0
               ? PICTURETEXT_NO_MEMORY
               : PICTURETEXT_OK;
}

/* The address space this process has mapped, in bytes. */
static rlim_t mappedBytes(void)
{
    unsigned long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == NULL || fscanf(statm, "%lu", &pages) != 1) {
        abort();
    }
    fclose(statm);
    return (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
}

/* Grows the stack below the caller by as much as a call will want, which a
   limited address space would not let it grow by later. */
__attribute__((noinline)) static void takeStack(void)
{
    volatile char stack[1024 * 1024];
    memset((char*)stack, 1, sizeof stack);
}

/* The status `call` returns in a child that may map no more than it has, or
   minus the signal that ends it. */
static int statusWithoutMemory(int (*call)(void))
{
    const pid_t child = fork();
    if (child == 0) {
        takeStack();
        const rlim_t mapped = mappedBytes();
        const struct rlimit limit = {mapped, mapped};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(100);
        }
        _exit(call());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int main(void)
{
#ifdef UNDER_SANITIZER
    puts("skipped: a sanitizer's runtime needs an address space of its own");
    return 77;
#endif
    wide = malloc((size_t)width * height * 4);
    input = malloc(literalLength + 2);
    if (wide == NULL || input == NULL) {
        return 1;
    }
    for (size_t i = 0; i < (size_t)width * height * 4; ++i) {
        wide[i] = (unsigned char)(i * 2654435761U >> 24);
    }
    /* One C string literal of spaces, which the reader copies out. */
    memset(input, ' ', literalLength + 2);
    input[0] = input[literalLength + 1] = '"';
    const struct {
        const char* name;
        int (*call)(void);
    } cases[] = {
        {"fit", fit},
        {"encode on one thread", encodeOnOneThread},
        {"encode on four threads", encodeOnFourThreads},
        {"read a text", readText},
        {"placeholder", placeholder},
    };
    int failed = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int status = statusWithoutMemory(cases[i].call);
        if (status != PICTURETEXT_NO_MEMORY) {
            fprintf(stderr, "%s: %d, not %d (no_memory)\n", cases[i].name, status,
                    PICTURETEXT_NO_MEMORY);
            failed = 1;
        }
    }
    return failed;
}
