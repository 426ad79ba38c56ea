// The mixer transports: alsa-lib's simple mixer, and the board folder's model.
#include "hw_mixer.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "board.h"
#include "hw_files.h"
#include "hw_sim_devices.h"

namespace {

// alsa-lib ---------------------------------------------------------------

int AlsaOpen(HW_MIXER** mixer)
{
    snd_mixer_t* handle = nullptr;
    int result = snd_mixer_open(&handle, 0);
    *mixer = reinterpret_cast<HW_MIXER*>(handle);
    return result;
}

int AlsaAttach(HW_MIXER* mixer, const char* card)
{
    return snd_mixer_attach(reinterpret_cast<snd_mixer_t*>(mixer), card);
}

int AlsaRegister(HW_MIXER* mixer)
{
    return snd_mixer_selem_register(reinterpret_cast<snd_mixer_t*>(mixer), nullptr, nullptr);
}

int AlsaLoad(HW_MIXER* mixer)
{
    return snd_mixer_load(reinterpret_cast<snd_mixer_t*>(mixer));
}

void AlsaClose(HW_MIXER* mixer)
{
    if (mixer != nullptr) snd_mixer_close(reinterpret_cast<snd_mixer_t*>(mixer));
}

// The element found belongs to the mixer, so it may be used only until AlsaClose. A null result
// means the control was not found, or no id could be allocated.
HW_MIXER_ELEM* AlsaFind(HW_MIXER* mixer, const char* name, unsigned index)
{
    // The id is only a search key made of index and name. It is freed again before returning,
    // whether or not an element matched.
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) != 0) return nullptr;
    snd_mixer_selem_id_set_index(id, index);
    snd_mixer_selem_id_set_name(id, name);
    snd_mixer_elem_t* elem = snd_mixer_find_selem(reinterpret_cast<snd_mixer_t*>(mixer), id);
    snd_mixer_selem_id_free(id);
    return reinterpret_cast<HW_MIXER_ELEM*>(elem);
}

int AlsaRange(HW_MIXER_ELEM* elem, long* min, long* max)
{
    return snd_mixer_selem_get_playback_volume_range(reinterpret_cast<snd_mixer_elem_t*>(elem), min, max);
}

int AlsaPlayback(HW_MIXER_ELEM* elem, long value)
{
    return snd_mixer_selem_set_playback_volume_all(reinterpret_cast<snd_mixer_elem_t*>(elem), value);
}

int AlsaSwitch(HW_MIXER_ELEM* elem, int on)
{
    return snd_mixer_selem_set_playback_switch_all(reinterpret_cast<snd_mixer_elem_t*>(elem), on);
}

int AlsaCapture(HW_MIXER_ELEM* elem, long value)
{
    return snd_mixer_selem_set_capture_volume_all(reinterpret_cast<snd_mixer_elem_t*>(elem), value);
}

// The entries are matched to the table's fields by position, so their order must follow the struct
// in the header and be the same as in modelTransport.
const HW_MIXER_TRANSPORT alsaTransport = {AlsaOpen, AlsaAttach, AlsaRegister, AlsaLoad, AlsaClose, AlsaFind,
                                          AlsaRange, AlsaPlayback, AlsaSwitch, AlsaCapture};

// The model -------------------------------------------------------------
// "sim/mixer.conf": one line per control, "NAME = KIND MIN MAX VALUE" (KIND
// playback, switch or capture), and the fault keys "missing = NAME",
// "fail = NAME" (its writes fail) and "fail_step = open|attach|register|load".

struct Control {
    std::string kind;
    long min = 0;
    long max = 0;
    long value = 0;
};

// One parsed copy of the file. No copy outlives a call: the model functions read the file again
// each time, so a test's edit takes effect at the next mixer call.
struct Model {
    std::map<std::string, Control> controls;
    std::string missing;
    std::string failing;
    std::string failStep;
};

// Guards the file's read-change-write and the `elements` map between threads. ReadModel and
// WriteModel do not take it, so their callers must hold it. It is not recursive, so Step must not
// be called with it held.
std::mutex modelLock;

// False means that the file could not be read. "Speaker = playback 0 63 40" gives kind "playback",
// min 0, max 63 and value 40.
bool ReadModel(Model* model)
{
    std::string text;
    if (!hw::ReadWholeFile(hw::SimPath("mixer.conf"), &text)) return false;
    for (const auto& entry : hw::ParseConf(text)) {
        if (entry.first == "missing") {
            model->missing = entry.second;
        } else if (entry.first == "fail") {
            model->failing = entry.second;
        } else if (entry.first == "fail_step") {
            model->failStep = entry.second;
        } else {
            Control control;
            std::istringstream fields(entry.second);
            // All four fields must parse, or the line is skipped and the control counts as absent.
            // "Speaker = playback 0 63" has no value, so it is dropped.
            if (fields >> control.kind >> control.min >> control.max >> control.value)
                model->controls[entry.first] = control;
        }
    }
    return true;
}

#ifndef KD_TARGET_BOARD

// Rebuilds the whole file from the model: controls in name order, then the fault keys. Comments
// and lines that ReadModel skipped do not survive.
void WriteModel(const Model& model)
{
    std::string text = "# The codec's mixer controls (docs/board.md): NAME = KIND MIN MAX VALUE\n";
    for (const auto& entry : model.controls)
        text += entry.first + " = " + entry.second.kind + " " + std::to_string(entry.second.min) + " " +
                std::to_string(entry.second.max) + " " + std::to_string(entry.second.value) + "\n";
    // The fault keys are written back so that setting a control does not clear a fault that a test
    // has set.
    if (!model.missing.empty()) text += "missing = " + model.missing + "\n";
    if (!model.failing.empty()) text += "fail = " + model.failing + "\n";
    if (!model.failStep.empty()) text += "fail_step = " + model.failStep + "\n";
    hw::WriteWholeFile(hw::SimPath("mixer.conf"), text);
}

// Serves as the non-null handle from ModelOpen to ModelClose. The calls in between ignore it,
// since the model's state is in the file.
struct HwMixerModel {
    int open = 1;
};

// An element handle points at the control's name, kept here for the
// process's life (a map's entries never move).
std::map<std::string, std::string> elements;

// Common body of the open, attach, register and load steps: -ENODEV without a model file, -EIO
// when fail_step names this step, otherwise 0.
int Step(const char* step)
{
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    if (!ReadModel(&model)) return -ENODEV;
    return model.failStep == step ? -EIO : 0;
}

int ModelOpen(HW_MIXER** mixer)
{
    int result = Step("open");
    *mixer = result == 0 ? reinterpret_cast<HW_MIXER*>(new HwMixerModel) : nullptr;
    if (result == 0) BoardJournal("mixer: open");
    return result;
}

int ModelAttach(HW_MIXER*, const char* card)
{
    // A null card is turned into an empty name first, because a std::string must not be built from
    // null. Only "default" exists here.
    return std::string(card ? card : "") == "default" ? Step("attach") : -ENODEV;
}

int ModelRegister(HW_MIXER*)
{
    return Step("register");
}

int ModelLoad(HW_MIXER*)
{
    return Step("load");
}

void ModelClose(HW_MIXER* mixer)
{
    if (mixer == nullptr) return;
    delete reinterpret_cast<HwMixerModel*>(mixer);
    BoardJournal("mixer: close");
}

HW_MIXER_ELEM* ModelFind(HW_MIXER*, const char* name, unsigned index)
{
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    // The null test has to come first, as the later terms compare and look up the name. Index 0 is
    // the only one, since the model holds one control per name. A control named by "missing" is
    // hidden even though its line is in the file.
    if (name == nullptr || index != 0 || !ReadModel(&model) || model.missing == name || !model.controls.count(name))
        return nullptr;
    // Finding the same name again reuses its entry, so the handle is the same address each time.
    std::string& kept = elements[name];
    kept = name;
    return reinterpret_cast<HW_MIXER_ELEM*>(&kept);
}

// Sets the control's value (clamped to its range) when it is of `kind`.
int ModelSet(HW_MIXER_ELEM* elem, const char* kind, long value)
{
    // The handle must be a non-null one from ModelFind; it is read back here as a pointer to the
    // kept name.
    const std::string& name = *reinterpret_cast<std::string*>(elem);
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    if (!ReadModel(&model)) return -ENODEV;
    auto found = model.controls.find(name);
    // The control is looked up afresh, because the file may have changed since ModelFind. One that
    // has since gone or been marked missing gives -ENOENT.
    if (found == model.controls.end() || model.missing == name) return -ENOENT;
    if (found->second.kind != kind) return -EINVAL;
    // The fault is tested before clamping, so the journal shows the value asked for and the file
    // stays as it was.
    if (model.failing == name) {
        BoardJournal("mixer: %s = %ld failed", name.c_str(), value);
        return -EIO;
    }
    // Out-of-range values are clamped and still return 0: with a range of 0 to 63, a request for
    // 80 stores and journals 63.
    if (value < found->second.min) value = found->second.min;
    if (value > found->second.max) value = found->second.max;
    found->second.value = value;
    WriteModel(model);
    BoardJournal("mixer: %s = %ld", name.c_str(), value);
    return 0;
}

int ModelRange(HW_MIXER_ELEM* elem, long* min, long* max)
{
    const std::string& name = *reinterpret_cast<std::string*>(elem);
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    if (!ReadModel(&model)) return -ENODEV;
    auto found = model.controls.find(name);
    // Only playback controls have a range here; on an error `min` and `max` are left untouched.
    if (found == model.controls.end() || found->second.kind != "playback" || model.failing == name) return -EIO;
    *min = found->second.min;
    *max = found->second.max;
    return 0;
}

int ModelPlayback(HW_MIXER_ELEM* elem, long value)
{
    return ModelSet(elem, "playback", value);
}

int ModelSwitch(HW_MIXER_ELEM* elem, int on)
{
    // Any non-zero `on` is stored as 1, so callers need not pass exactly 1.
    return ModelSet(elem, "switch", on ? 1 : 0);
}

int ModelCapture(HW_MIXER_ELEM* elem, long value)
{
    return ModelSet(elem, "capture", value);
}

const HW_MIXER_TRANSPORT modelTransport = {ModelOpen, ModelAttach, ModelRegister, ModelLoad, ModelClose, ModelFind,
                                           ModelRange, ModelPlayback, ModelSwitch, ModelCapture};

#endif

}  // namespace

const HW_MIXER_TRANSPORT* HwMixerAlsaTransport()
{
    return &alsaTransport;
}

// On the board this is the same table as HwMixerAlsaTransport. Elsewhere it is the file model, so
// the same calling code runs on both.
const HW_MIXER_TRANSPORT* HwMixerBoardTransport()
{
#ifdef KD_TARGET_BOARD
    return &alsaTransport;
#else
    return &modelTransport;
#endif
}

// Opens the mixer, sets one switch and closes it again, so nothing stays open between calls.
// Returns 0 or a negative error code.
int HwMixerSetSwitch(const HW_MIXER_TRANSPORT* transport, const char* name, int on)
{
    if (transport == nullptr || name == nullptr) return -EINVAL;
    HW_MIXER* mixer = nullptr;
    int result = transport->open(&mixer);
    // An open that reports success but gives no handle is turned into -ENODEV, so the steps below
    // have a mixer to work on.
    if (result < 0 || mixer == nullptr) return result < 0 ? result : -ENODEV;
    // Each step needs the one before it. The chain stops at the first negative result and keeps
    // it: if load gives -EIO, find is skipped, the mixer is closed and -EIO is returned.
    if ((result = transport->attach(mixer, "default")) >= 0 && (result = transport->selemRegister(mixer)) >= 0 &&
        (result = transport->load(mixer)) >= 0) {
        HW_MIXER_ELEM* elem = transport->find(mixer, name, 0);
        result = elem != nullptr ? transport->setPlaybackSwitchAll(elem, on) : -ENOENT;
    }
    // Close comes last, after the switch is set, because the element is not valid without its
    // mixer.
    transport->close(mixer);
    // Positive results count as success and become 0.
    return result < 0 ? result : 0;
}

namespace hw {

// Gives -1 both for an unreadable file and for an unknown control. The "missing" key is not
// applied, so a hidden control still shows its stored value.
long MixerValue(const std::string& control)
{
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    if (!ReadModel(&model)) return -1;
    auto found = model.controls.find(control);
    return found == model.controls.end() ? -1 : found->second.value;
}

bool MixerHasControl(const std::string& control)
{
    std::lock_guard<std::mutex> hold(modelLock);
    Model model;
    return ReadModel(&model) && model.controls.count(control) > 0;
}

}  // namespace hw
