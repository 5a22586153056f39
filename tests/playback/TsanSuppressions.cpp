// ThreadSanitizer cannot see glibc's internal lock around the time-zone state that
// mktime and localtime share (tzset_lock), so two threads converting frame times
// look like a race inside tzset. The suppression names only that glibc function.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }
