#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "main/app_main.h"

int main(int argc, char** argv) {
  // Streams 0 to 2 must exist before anything writes to them or opens a file in their place.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
      std::abort();
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The window class must agree with the desktop entry.
  g_set_prgname("calvory");
  calvory::app_main(argc, argv);
}
