// The floor of the HTTP download: the transfer with nothing but the download's own
// callbacks, as the tool must set them up. The write callback writes each block through
// an unbuffered stream, flushes it and sleeps 1 ms; the progress callback rewrites the
// status file (synchronous, under its lock), reads it back and writes the progress file.
// Prints the seconds the transfer took; the file written must equal the server's.
//
// usage: bench_http_floor URL OUTPUT DIR   (DIR takes the status and progress files)
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string statusFile;
std::string progressFile;

size_t Write(void* data, size_t size, size_t count, void* stream) {
    auto* file = static_cast<std::FILE*>(stream);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const size_t written = std::fwrite(data, size, count, file);
    std::fflush(file);
    usleep(1000);
    return written;
}

int Progress(void*, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const double rate = total > 0 ? static_cast<double>(now) * 100 / static_cast<double>(total) : 0;
    char record[1000];
    const int n = std::snprintf(record, sizeof record, "Stat:%u,DownladRate:%u", 0u,
                                static_cast<unsigned>(rate));
    int fd = open(statusFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0777);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX) == 0 && write(fd, record, static_cast<size_t>(n)) != n) {
            std::perror("status file");
        }
        flock(fd, LOCK_UN);
        close(fd);
    }
    // The progress publication reads the record back and writes its own file.
    fd = open(statusFile.c_str(), O_RDONLY);
    if (fd >= 0) {
        char back[1000];
        if (read(fd, back, sizeof back - 1) < 0) {
            std::perror("status file");
        }
        close(fd);
    }
    fd = open(progressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, "0", 1) != 1) {
            std::perror("progress file");
        }
        close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: bench_http_floor URL OUTPUT DIR\n", stderr);
        return 2;
    }
    statusFile = std::string(argv[3]) + "/download_stat.log";
    progressFile = std::string(argv[3]) + "/update_rate.log";
    std::FILE* out = std::fopen(argv[2], "w+b");
    CURL* c = curl_easy_init();
    if (out == nullptr || c == nullptr) {
        return 1;
    }
    // The same sleeps as the tool's: 1 ms, with the timer slack it sets for them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    curl_easy_setopt(c, CURLOPT_URL, argv[1]);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    const auto start = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(c);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    curl_easy_cleanup(c);
    std::fclose(out);
    if (result != CURLE_OK) {
        std::fprintf(stderr, "http_floor: %s\n", curl_easy_strerror(result));
        return 1;
    }
    std::printf("%.3f\n", took.count());
    return 0;
}
