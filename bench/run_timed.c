/* Runs a command and prints what it cost, for the benchmark scripts:
 *
 *     run_timed RESULT_FILE COMMAND [ARGUMENTS...]
 *
 * appends "WALL_US CPU_US MAX_RSS_KB" to RESULT_FILE when the command ends: wall time from start
 * to exit, user plus system time and peak resident size of the command alone. The command's own
 * output is left alone. Exit status: the command's, or 127 when it could not run. */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static long long NowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: run_timed RESULT_FILE COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    FILE* result = fopen(argv[1], "ae") /* not inherited by the command */;
    if (!result) {
        perror(argv[1]);
        return 127;
    }
    const long long start = NowUs();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) {
        perror(argv[2]);
        return 127;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) {
        perror("wait4");
        return 127;
    }
    const long long wall = NowUs() - start;
    const long long cpu = ((long long)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                          usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    fprintf(result, "%lld %lld %ld\n", wall, cpu, usage.ru_maxrss);
    fclose(result);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
