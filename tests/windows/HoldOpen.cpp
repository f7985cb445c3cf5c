// mivo-hold-open PATH: another program that holds a file open without
// sharing, as an editor or a player might. It opens PATH with share mode 0,
// writes "held" and a newline to standard output, and keeps the file open
// until its standard input ends. Exit status 1 when the open fails.
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &count, nullptr);
    char received = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &received, 1, &count, nullptr) && count > 0) {
    }
    ::CloseHandle(file);
    return 0;
}
