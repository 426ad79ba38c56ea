// Makes the prompt WAV files of the prompt table: each spoken from its name
// by espeak-ng, or a short tone for the names that are sounds. Run by the
// build: prompt_gen OUTPUT_ROOT [ESPEAK_NG]. OUTPUT_ROOT stands for the
// board's "/"; without espeak-ng every prompt becomes a tone.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

#define APP_RES "/mnt/blackbox/res/lumo_kp2210_zr_800x480/"
const char* const folderWAV = APP_RES "wav/";
const char* const folderSPEEDCAM = APP_RES "speedcam/wav/";
const char* const folderPELORA_FEET = APP_RES "pelora/wav/feets/";
const char* const folderPELORA_YARD = APP_RES "pelora/wav/yards/";
const char* const folderPELORA_METER = APP_RES "pelora/wav/meters/";
const char* const folderPELORA = APP_RES "pelora/wav/";
const char* const folderUPGRADE = "/mnt/blackbox/upgrade/";

struct Row {
    const char* folder;
    const char* name;
};

// The table is included twice with different macros. Here each APP_WAV entry becomes a row, its
// dir pasted onto "folder" to pick a constant above (WAV gives folderWAV), and tone entries
// vanish.
const Row rows[] = {
#define APP_WAV(index, dir, name) {folder##dir, #name},
#define APP_WAV_TONE(name)
#include "app_wav_table.def"
#undef APP_WAV
#undef APP_WAV_TONE
};

// The second pass keeps only the APP_WAV_TONE names, which main looks up to choose a tone over
// speech.
const std::set<std::string> tones = {
#define APP_WAV(index, folder, name)
#define APP_WAV_TONE(name) #name,
#include "app_wav_table.def"
#undef APP_WAV
#undef APP_WAV_TONE
};

void MakeFolders(const std::string& path)
{
    // Makes each parent but not the last component: a/b/c.wav creates a, then a/b. Results are
    // ignored, since a folder often exists already; a real failure shows when the file is written.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

void Le(std::string* out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit mono 22050 Hz tone of `ms` milliseconds, faded in and out.
bool WriteTone(const std::string& path, double hz, int ms)
{
    const int rate = 22050;
    int samples = rate * ms / 1000;
    std::string wav = "RIFF";
    // The RIFF size counts all that follows it: 36 header bytes plus two per sample. At 250 ms
    // there are 5512 samples, so 11024 data bytes and a size of 11060.
    Le(&wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample. Order and widths are fixed by the WAV format.
    Le(&wav, 16, 4);
    Le(&wav, 1, 2);
    Le(&wav, 1, 2);
    Le(&wav, rate, 4);
    Le(&wav, rate * 2, 4);
    Le(&wav, 2, 2);
    Le(&wav, 16, 2);
    wav += "data";
    Le(&wav, samples * 2, 4);
    for (int i = 0; i < samples; i++) {
        // The fade lasts 10 ms, about 220 samples, at each end: sample 0 is silent and sample 110
        // has about half the level, which avoids clicks.
        double fade = std::min(1.0, std::min(i, samples - i) / (rate * 0.01));
        double v = std::sin(2 * M_PI * hz * i / rate) * 12000 * fade;
        Le(&wav, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    // fclose comes first so the file is closed even after a short write; it can also report a
    // failed flush.
    return fclose(file) == 0 && ok;
}

pid_t StartSpeech(const std::string& espeak, const std::string& path, const std::string& text)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(espeak.c_str(), espeak.c_str(), "-w", path.c_str(), text.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and reap sees the nonzero status.
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: prompt_gen OUTPUT_ROOT [ESPEAK_NG]\n");
        return 2;
    }
    std::string root = argv[1];
    std::string espeak = argc >= 3 ? argv[2] : "";
    if (!espeak.empty() && access(espeak.c_str(), X_OK) != 0) espeak.clear();
    if (espeak.empty()) fprintf(stderr, "prompt_gen: no espeak-ng: every prompt is a tone\n");
    std::set<std::string> done;
    struct Job {
        pid_t pid;
        std::string path;
        std::string name;
    };
    std::vector<Job> running;
    int failures = 0;
    // Waits for the oldest jobs until only `keep` remain. A file of 44 bytes or less is a bare
    // header without sound, so it counts as failed speech; a tone replaces it, and only failing to
    // write that tone adds to failures.
    auto reap = [&](size_t keep) {
        while (running.size() > keep) {
            Job job = running.front();
            running.erase(running.begin());
            int status = 0;
            waitpid(job.pid, &status, 0);
            struct stat info;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stat(job.path.c_str(), &info) != 0 ||
                info.st_size <= 44) {
                fprintf(stderr, "prompt_gen: espeak-ng failed for %s: a tone instead\n", job.name.c_str());
                if (!WriteTone(job.path, 660, 300)) failures++;
            }
        }
    };
    int hz = 440;
    for (const Row& row : rows) {
        std::string path = root + row.folder + row.name + ".wav";
        // Table rows that give the same path are produced once.
        if (!done.insert(path).second) continue;
        MakeFolders(path);
        if (espeak.empty() || tones.count(row.name)) {
            // Successive tones differ in pitch: 550, 660 and so on up to 1210, then 440 again. The
            // name 1KHz gets exactly 1000 but still moves the sequence on.
            hz = hz >= 1200 ? 440 : hz + 110;
            if (!WriteTone(path, std::string(row.name) == "1KHz" ? 1000 : hz, 250)) failures++;
            continue;
        }
        std::string text = row.name;
        for (char& c : text)
            if (c == '_') c = ' ';
        pid_t pid = StartSpeech(espeak, path, text);
        if (pid < 0) {
            if (!WriteTone(path, 660, 300)) failures++;
            continue;
        }
        running.push_back({pid, path, row.name});
        // Leaves at most eight speech processes running before the next one starts.
        reap(8);
    }
    // Must precede the exit code, as the last jobs can still add failures.
    reap(0);
    printf("prompt_gen: %zu prompt files under %s\n", done.size(), root.c_str());
    return failures == 0 ? 0 : 1;
}
