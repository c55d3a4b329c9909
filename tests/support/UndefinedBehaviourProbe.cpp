// Overflows a signed integer (a value the compiler cannot know) and says so if it is still
// running afterwards; the sanitizer build must end it at the report instead.

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char**)
{
    volatile int largest = INT_MAX;
    int sum = largest + argc;
    std::printf("went on after the report (%d)\n", sum);
    return 0;
}
