#define _GNU_SOURCE /* pipe2 */
/* Runs a command and prints what it cost, for the benchmark scripts:
 *
 *     run_timed [--marker TEXT] RESULT_FILE COMMAND [ARGUMENTS...]
 *
 * appends "WALL_US CPU_US MAX_RSS_KB MARK_WALL_US MARK_CPU_US" to RESULT_FILE when the command
 * ends: wall time from start to exit, user plus system time and peak resident size of the command
 * alone; then, with a marker, the wall time from start to the first line of the command's
 * standard output that contains TEXT and the processor time the command states on that line
 * ("processor time N ms"), each -1 when not seen (see MarkedRun.h). The command's standard output
 * is read through a pipe and thrown away; its standard error is left alone. Exit status: the
 * command's, or 127 when it could not run. */
#include "MarkedRun.h"

int main(int argc, char** argv) {
    int first = 1;
    const char* marker = NULL;
    if (argc > 2 && strcmp(argv[1], "--marker") == 0) {
        marker = argv[2];
        first = 3;
    }
    if (argc < first + 2) {
        fputs("usage: run_timed [--marker TEXT] RESULT_FILE COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    FILE* result = fopen(argv[first], "ae") /* not inherited by the command */;
    if (!result) {
        perror(argv[first]);
        return 127;
    }
    struct MarkedRun run;
    if (RunMarked(argv + first + 1, marker, NULL, 0, &run) != 0) {
        perror(argv[first + 1]);
        return 127;
    }
    fprintf(result, "%lld %lld %ld %lld %lld\n", run.wallUs, run.cpuUs, run.maxRssKb,
            run.markWallUs, run.markCpuUs);
    fclose(result);
    return run.exitCode;
}
