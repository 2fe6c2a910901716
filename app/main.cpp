// Tessaray: the local-and-remote file browser.
#include <csignal>
#include <cstdio>

int main(int, char**) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGWINCH, SIG_IGN);
    std::puts("Tessaray");
    return 0;
}
