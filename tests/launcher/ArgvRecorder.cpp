// Writes its argument vector, one element a line, to the file named by ARGV_RECORD_FILE.
// With ARGV_RECORD_SLEEP set it stays alive that many seconds instead (a running owner).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* seconds = std::getenv("ARGV_RECORD_SLEEP")) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
        return 0;
    }
    const char* path = std::getenv("ARGV_RECORD_FILE");
    if (path == nullptr)
        return 2;
    std::ofstream out(path);
    for (int i = 0; i < argc; ++i)
        out << argv[i] << '\n';
    return 0;
}
