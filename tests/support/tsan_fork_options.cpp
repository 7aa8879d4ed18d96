// Thread-checker options of the programs whose crash tests fork a saver.
//
// Those tests fork a saving child from a test process whose worker pools already run, and the child starts
// threads of its own. The checker refuses that by default, because a thread that did not survive the fork
// may have held its internal state; the child here only saves until it is killed, and a child that hangs
// only reports fewer saves, which the tests allow.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
