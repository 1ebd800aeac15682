// The floor of a process start on this system: a program that imports nothing beyond the
// run-time library and ends at once. bench_restore times it beside bench_start_window.
int main()
{
    return 0;
}
