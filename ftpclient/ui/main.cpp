// Brimfile: the two-pane FTP client.
#include <csignal>
#include <cstdio>

int main(int, char**) {
    std::signal(SIGPIPE, SIG_IGN);
    std::puts("Brimfile");
    return 0;
}
