/* Times two programs against each other: runs them alternately, each with
 * standard output on /dev/null, and prints the median wall time of each and
 * their ratio. Alternating spreads the machine's noise over both alike.
 *
 * usage: alternate RUNS PROGRAM BASELINE
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

/* Returns microseconds from just before the spawn until the child has been reaped, so process
   start-up and exit count too. A failed start, a signal or a nonzero exit status ends the whole
   benchmark, so no such run enters a median. */
static double runOnce(const char* program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {(char*)program, NULL};
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "alternate: %s did not run cleanly\n", program);
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    /* The nanosecond difference may be negative and the sum still holds: from 1 s 900000000 ns to
       2 s 100000000 ns gives 1000000 - 800000 = 200000 us. */
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int ascending(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    /* Yields -1, 0 or 1; a plain difference cast to int would turn 0.4 into 0, a false tie. */
    return (x > y) - (x < y);
}

/* Sorts `times` in place and needs a count of at least 1. Four times average indices 1 and 2; five
   take index 2. */
static double median(double* times, int count)
{
    qsort(times, (size_t)count, sizeof *times, ascending);
    return count % 2 != 0 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
}

int main(int argc, char** argv)
{
    /* A wrong argument count and a RUNS that atoi reads as 0 both end in the usage message. */
    const int runs = argc == 4 ? atoi(argv[1]) : 0;
    if (runs < 1) {
        fprintf(stderr, "usage: alternate RUNS PROGRAM BASELINE\n");
        return 2;
    }
    double* program = malloc(sizeof(double) * (size_t)runs);
    double* baseline = malloc(sizeof(double) * (size_t)runs);
    if (program == NULL || baseline == NULL) {
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        program[i] = runOnce(argv[2]);
        baseline[i] = runOnce(argv[3]);
    }
    /* A ratio below 1 means PROGRAM had the shorter median. */
    const double a = median(program, runs), b = median(baseline, runs);
    printf("median wall time over %d alternating runs: %.0f us against %.0f us, ratio %.2f\n", runs,
           a, b, a / b);
    free(program);
    free(baseline);
    return 0;
}
