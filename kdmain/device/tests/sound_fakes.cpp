/*
 * Replaces the ALSA mixer with a table of plain functions that log calls, store values and inject
 * faults. The table's functions have no state of their own, so they work on the object in
 * FakeMixer::current, and a FakeMixer has to stay alive while mixer code runs. WriteWav stands
 * apart and makes silent sound files.
 */
#include "sound_fakes.h"

#include <cerrno>
#include <cstdio>

#include "mixer.h"

namespace devtest {

FakeMixer* FakeMixer::current = nullptr;

namespace {

struct Elem {
    std::string name;
};
// Find hands out pointers to these entries as element handles; a std::map keeps them in place
// while other names are added.
std::map<std::string, Elem> elems;

int Step(const char* step)
{
    return FakeMixer::current->failStep == step ? -EIO : 0;
}

int Open(HW_MIXER** mixer)
{
    // Logged before the fault check, so a failed open shows in calls but not in opens.
    FakeMixer::current->calls.push_back("open");
    if (Step("open") != 0) return -EIO;
    FakeMixer::current->opens++;
    *mixer = reinterpret_cast<HW_MIXER*>(FakeMixer::current);
    return 0;
}

int Attach(HW_MIXER*, const char* card)
{
    return std::string(card) == "default" ? Step("attach") : -ENODEV;
}

int Register(HW_MIXER*)
{
    return Step("register");
}

int Load(HW_MIXER*)
{
    return Step("load");
}

void Close(HW_MIXER*)
{
    FakeMixer::current->calls.push_back("close");
    FakeMixer::current->closes++;
}

HW_MIXER_ELEM* Find(HW_MIXER*, const char* name, unsigned index)
{
    FakeMixer::current->calls.push_back(std::string("find ") + name);
    if (index != 0 || FakeMixer::current->missing.count(name)) return nullptr;
    Elem& e = elems[name];
    e.name = name;
    return reinterpret_cast<HW_MIXER_ELEM*>(&e);
}

int Set(HW_MIXER_ELEM* elem, long value)
{
    const std::string& name = reinterpret_cast<Elem*>(elem)->name;
    // A failing write leaves neither a log entry nor a new value.
    if (FakeMixer::current->failing.count(name)) return -EIO;
    FakeMixer::current->calls.push_back(name + "=" + std::to_string(value));
    FakeMixer::current->values[name] = value;
    return 0;
}

int Range(HW_MIXER_ELEM*, long* min, long* max)
{
    if (FakeMixer::current->failRange) return -EIO;
    *min = 0;
    *max = FakeMixer::current->lineoutMax;
    return 0;
}

int Switch(HW_MIXER_ELEM* elem, int on)
{
    return Set(elem, on);
}

const HW_MIXER_TRANSPORT fake = {Open, Attach, Register, Load, Close, Find, Range, Set, Switch, Set};

}  // namespace

FakeMixer::FakeMixer()
{
    current = this;
    SetAlsaMixerTransport(&fake);
}

FakeMixer::~FakeMixer()
{
    SetAlsaMixerTransport(nullptr);
    current = nullptr;
}

std::vector<std::string> FakeMixer::Writes() const
{
    std::vector<std::string> writes;
    for (const std::string& c : calls)
        if (c.find('=') != std::string::npos) writes.push_back(c);
    return writes;
}

long FakeMixer::Value(const std::string& name) const
{
    auto found = values.find(name);
    return found == values.end() ? -1 : found->second;
}

bool WriteWav(const std::string& hostPath, int ms)
{
    auto le = [](std::string* out, unsigned v, int bytes) {
        for (int i = 0; i < bytes; i++) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // 8000 samples a second of 2 bytes each: 500 ms gives 8000 bytes.
    unsigned data = 8000u * 2 * static_cast<unsigned>(ms) / 1000;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
    le(&wav, 36 + data, 4);
    wav += "WAVEfmt ";
    le(&wav, 16, 4);
    le(&wav, 1, 2);
    le(&wav, 1, 2);
    le(&wav, 8000, 4);
    le(&wav, 16000, 4);
    le(&wav, 2, 2);
    le(&wav, 16, 2);
    wav += "data";
    le(&wav, data, 4);
    wav.append(data, '\0');
    FILE* file = fopen(hostPath.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may be written only then.
    return fclose(file) == 0 && ok;
}

}  // namespace devtest
