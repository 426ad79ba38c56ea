// kdipcprobe: the developer's IPC console. It reads messages described in an
// XML file, lists them and sends the one whose number is typed onto the
// system's queue, as if a process of the system had sent it.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "board.h"
#include "ipc_catalogue.h"
#include "ipc_message.h"
#include "ipc_sender.h"
#include "ipc_service.h"
#include "regular_file.h"

#define PROBE_XML_FILE "/mnt/mmc/.CONFIG/ipc_test.xml"
#define PROBE_XML_ROOT "root"
#define PROBE_PROMPT "input (help,h)(exit: quit,q): "

static void ProbeLog(const char* level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define PROBE_INFO(...) ProbeLog("INFO", __func__, __LINE__, __VA_ARGS__)
#define PROBE_ERROR(...) ProbeLog("ERROR", __func__, __LINE__, __VA_ARGS__)

// One message of the file, ready to send.
typedef struct {
    long id;
    std::string name;            // the element name as written
    long type;                   // receiving process type, -1 when the id has none
    std::string typeName;
    std::vector<unsigned char> data;
} PROBE_MESSAGE;

static struct {
    std::map<long, std::string> processTypes;   // number -> name
    std::map<long, std::string> messageIds;     // number -> name, IPC_MSG_ID_MAX last
    std::vector<PROBE_MESSAGE> messages;        // in file order
    int queue;
} probe = {{}, {}, {}, -1};

static void ProbeLog(const char* level, const char* function, int line, const char* format, ...)
{
    fprintf(stderr, "[%s]:[kdipcprobe][%s][%d] ", level, function, line);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

// Both tables come from the catalogue every program is built with.
static void ProbeTableInit()
{
#define IPC_TYPE(name, number) probe.processTypes[number] = #name;
#include "ipc_catalogue.def"
    for (int i = 0; i < IpcCatalogueSize(); i++) {
        const IPC_CATALOGUE_ENTRY* entry = IpcCatalogueEntry(i);
        if (entry->console) probe.messageIds[entry->id] = entry->name;
    }
    probe.messageIds[IPC_MSG_ID_MAX] = IpcMsgName(IPC_MSG_ID_MAX);
}

// A number missing from the table joins it with an empty name.
static const std::string& ProbeTypeName(long type)
{
    return probe.processTypes[type];
}

// Each process type owns the thousand of ids from its number; of the
// connection daemon's thousand only 9000 itself is addressed.
static long ProbeTypeOfId(long id)
{
    if (id >= IPC_MSG_TYPE_KDMAIN && id < IPC_MSG_TYPE_CONNECT) return id / 1000 * 1000;
    if (id == IPC_MSG_TYPE_CONNECT) return IPC_MSG_TYPE_CONNECT;
    return -1;
}

static int ProbeIdOfName(const char* name, long* id)
{
    for (const auto& entry : probe.messageIds) {
        if (entry.second == name) {
            *id = entry.first;
            return 1;
        }
    }
    return 0;
}

// `stoi` in base 0: decimal, 0x hexadecimal, leading-0 octal; leading blanks
// and trailing characters are ignored. 0 when the text holds no int.
static int ProbeToInt(const std::string& text, int* value)
{
    try {
        *value = std::stoi(text, nullptr, 0);
        return 1;
    } catch (const std::logic_error&) {
        return 0;
    }
}

enum ProbeValueKind { PROBE_SIGNED, PROBE_UNSIGNED, PROBE_INT64, PROBE_UINT64, PROBE_BOOL, PROBE_FLOAT, PROBE_DOUBLE, PROBE_STRING };

// The data types a message's items may name: bytes appended, little-endian.
static const struct {
    const char* name;
    int bytes;
    ProbeValueKind kind;
} probeDataTypes[] = {
    {"char", 1, PROBE_SIGNED},         {"unsigned_char", 1, PROBE_UNSIGNED},
    {"short", 2, PROBE_SIGNED},        {"unsigned_short", 2, PROBE_UNSIGNED},
    {"int", 4, PROBE_SIGNED},          {"unsigned_int", 4, PROBE_UNSIGNED},
    {"long", 4, PROBE_SIGNED},         {"long_long", 8, PROBE_INT64},
    {"unsigned_long_long", 8, PROBE_UINT64}, {"bool", 1, PROBE_BOOL},
    {"float", 4, PROBE_FLOAT},         {"double", 8, PROBE_DOUBLE},
    {"string", 0, PROBE_STRING},
};

// Reads one item's value as the bits to append. 0 when the text is not of its type.
static int ProbeItemBits(const tinyxml2::XMLElement* item, ProbeValueKind kind, uint64_t* bits)
{
    using tinyxml2::XML_SUCCESS;
    switch (kind) {
    case PROBE_SIGNED: {
        int value = 0;
        if (item->QueryIntText(&value) != XML_SUCCESS) return 0;
        *bits = static_cast<uint64_t>(static_cast<int64_t>(value));
        return 1;
    }
    case PROBE_UNSIGNED: {
        unsigned value = 0;
        if (item->QueryUnsignedText(&value) != XML_SUCCESS) return 0;
        *bits = value;
        return 1;
    }
    case PROBE_INT64: {
        int64_t value = 0;
        if (item->QueryInt64Text(&value) != XML_SUCCESS) return 0;
        *bits = static_cast<uint64_t>(value);
        return 1;
    }
    case PROBE_UINT64:
        return item->QueryUnsigned64Text(bits) == XML_SUCCESS;
    case PROBE_BOOL: {
        bool value = false;
        if (item->QueryBoolText(&value) != XML_SUCCESS) return 0;
        *bits = value ? 1 : 0;
        return 1;
    }
    case PROBE_FLOAT: {
        float value = 0;
        if (item->QueryFloatText(&value) != XML_SUCCESS) return 0;
        uint32_t word;
        memcpy(&word, &value, sizeof(word));
        *bits = word;
        return 1;
    }
    case PROBE_DOUBLE: {
        // The fraction is dropped; negative values (and NaN) give 0, values
        // past the range the largest one.
        double value = 0;
        if (item->QueryDoubleText(&value) != XML_SUCCESS) return 0;
        if (!(value > 0))
            *bits = 0;
        else if (value >= 18446744073709551616.0)
            *bits = UINT64_MAX;
        else
            *bits = static_cast<uint64_t>(value);
        return 1;
    }
    case PROBE_STRING:
        break;
    }
    return 0;
}

// The payload of one message from its items, in order. 0 when an item's value
// does not parse or the payload would not fit the record.
static int GetIpcData(const tinyxml2::XMLElement* message, std::vector<unsigned char>* data)
{
    int dataCount = 0;
    for (const tinyxml2::XMLElement* item = message->FirstChildElement(); item != nullptr;
         item = item->NextSiblingElement(), dataCount++) {
        for (const auto& type : probeDataTypes) {
            if (strcmp(item->Name(), type.name) != 0) continue;
            int ok = 1;
            if (type.kind == PROBE_STRING) {
                const char* text = item->GetText();
                ok = text != nullptr;
                if (ok) data->insert(data->end(), text, text + strlen(text) + 1);
            } else {
                uint64_t bits = 0;
                ok = ProbeItemBits(item, type.kind, &bits);
                for (int b = 0; ok && b < type.bytes; b++) data->push_back(static_cast<unsigned char>(bits >> (8 * b)));
            }
            if (!ok) {
                PROBE_ERROR("Wrond data input!!(dataCount(%d)\n", dataCount);
                return 0;
            }
            break;
        }
        if (data->size() > IPC_MESSAGE_DATA_MAX) {
            PROBE_ERROR("Data too long!!(dataCount(%d), %zu bytes > %d)\n", dataCount, data->size(),
                        IPC_MESSAGE_DATA_MAX);
            return 0;
        }
    }
    return 1;
}

static int ReadXml(const std::string& path, const std::string& shownPath)
{
    // Not a FIFO or a device: those would hold the console for ever.
    FILE* file = OpenRegularFile(path.c_str(), O_RDONLY, "rb");
    if (file == nullptr && errno == KD_ENOTREGULAR) {
        PROBE_ERROR("%s is not a regular file\n", shownPath.c_str());
        return 0;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError loaded = file != nullptr ? document.LoadFile(file) : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    if (file != nullptr) fclose(file);
    if (loaded != tinyxml2::XML_SUCCESS) {
        PROBE_ERROR("can't find file(%s) or grammatical errors. please check the file(%s)\n", shownPath.c_str(),
                    shownPath.c_str());
        return 0;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    const char* rootName = root != nullptr ? root->Name() : "";
    if (strcmp(rootName, PROBE_XML_ROOT) != 0) {
        PROBE_ERROR("Root is not same!(read(%s) != %s)\n", rootName, PROBE_XML_ROOT);
        return 0;
    }
    for (const tinyxml2::XMLElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        PROBE_MESSAGE message;
        message.name = element->Name();
        if (!ProbeIdOfName(element->Name(), &message.id)) {
            PROBE_ERROR("Can't find commandName(%s)\n", element->Name());
            // Any four characters and a number: MSG_4026, MSG_0xFBA.
            int number = 0;
            if (!ProbeToInt(message.name.size() > 4 ? message.name.substr(4) : "", &number)) {
                PROBE_ERROR("Can't convert to command! so it's skipped.\n");
                continue;
            }
            message.id = number;
        }
        if (!GetIpcData(element, &message.data)) {
            PROBE_ERROR("GetIpcData is failed!! so it's skipped.\n");
            continue;
        }
        message.type = ProbeTypeOfId(message.id);
        message.typeName = ProbeTypeName(message.type);
        probe.messages.push_back(message);
    }
    return 1;
}

static int ProbeIpcOpen()
{
    int queue = msgget(IPC_QUEUE_KEY, IPC_CREAT | IPC_QUEUE_MODE);
    if (queue < 0) {
        PROBE_ERROR("%d ipc msg queue open error!\n", queue);
        return -1;
    }
    struct msqid_ds info;
    if (msgctl(queue, IPC_STAT, &info) < 0) {
        PROBE_ERROR("ipc msgctl errno(%s)\n", strerror(errno));
        return -1;
    }
    return queue;
}

static void ProbeUsage()
{
    printf("\n================ Usage ================\n");
    printf("print msg list(list, l)\n");
    printf("ex) " PROBE_PROMPT "list\n");
    printf("send msg(list index)\n");
    printf("ex) " PROBE_PROMPT "2\n\n");
}

static void ProbeList()
{
    printf("\n================ Message List ================\n");
    for (size_t i = 0; i < probe.messages.size(); i++) {
        const PROBE_MESSAGE& m = probe.messages[i];
        printf("[%zu]%s(%ld), %s(%ld), param size(%zu)\n", i, m.name.c_str(), m.id, m.typeName.c_str(), m.type,
               m.data.size());
    }
    printf("==============================================\n\n");
}

// 0 when the queue is gone or refuses the record for good: the console ends.
static int ProbeSend(const PROBE_MESSAGE& entry)
{
    IPC_MESSAGE message;
    memset(&message, 0, sizeof(message));
    IpcBuildMessage(&message, static_cast<int>(entry.type), static_cast<int>(entry.id), entry.data.data(),
                    static_cast<int>(entry.data.size()));
    PROBE_INFO("SEND : type(%s), command(%s), param size(%d)\n", entry.typeName.c_str(), entry.name.c_str(),
               message.size);

    // On the queue: the type word, then the 808 bytes from the id on.
    struct {
        long type;
        char body[IPC_MESSAGE_QUEUE_BODY];
    } record;
    record.type = message.type;
    memcpy(record.body, reinterpret_cast<const char*>(&message) + offsetof(IPC_MESSAGE, id), sizeof(record.body));
    if (msgsnd(probe.queue, &record, sizeof(record.body), IPC_NOWAIT) == 0) return 1;

    int error = errno;
    PROBE_INFO("ipc msgsnd errno(%s)\n", strerror(error));
    struct msqid_ds info;
    switch (error) {
    case EIDRM:
        PROBE_ERROR("ipc msg removed. EIDRM errno(%s)\n", strerror(error));
        PROBE_ERROR("ipc msg send error!\n");
        return 0;
    case EINVAL:
        // The same error for a queue that is gone and for a record it refuses
        // (a message whose id gives no process type).
        if (msgctl(probe.queue, IPC_STAT, &info) == 0) {
            PROBE_ERROR("ipc msg refused. EINVAL errno(%s): type(%ld), command(%s) not sent\n", strerror(error),
                        entry.type, entry.name.c_str());
            return 1;
        }
        PROBE_ERROR("ipc msg removed. EINVAL errno(%s)\n", strerror(error));
        PROBE_ERROR("ipc msg send error!\n");
        return 0;
    case EAGAIN:
        PROBE_ERROR("ipc msg removed. EAGAIN errno(%s)\n", strerror(error));
        return 1;
    default:
        return 1;
    }
}

static void ProbeConsole()
{
    ProbeList();
    std::string line;
    for (;;) {
        printf(PROBE_PROMPT);
        fflush(stdout);
        if (!std::getline(std::cin, line)) {
            printf("\n");   // the end of the input ends the console like quit
            break;
        }
        if (line == "q" || line == "quit") break;
        if (line == "h" || line == "help") {
            ProbeUsage();
            continue;
        }
        if (line == "l" || line == "list") {
            ProbeList();
            continue;
        }
        if (line.empty()) continue;
        int index = 0;
        if (!ProbeToInt(line, &index)) {
            PROBE_ERROR("Can't convert to command(your input : %s)!!\n", line.c_str());
            ProbeUsage();
            continue;
        }
        if (index < 0 || index >= static_cast<int>(probe.messages.size())) {
            PROBE_ERROR("No message at index %d (the list holds %zu)!!\n", index, probe.messages.size());
            ProbeUsage();
            continue;
        }
        if (!ProbeSend(probe.messages[index])) break;
    }
}

static void ProbeHelp()
{
    printf("Usage: kdipcprobe [-f FILE]\n");
    printf("Sends the IPC messages described in an XML file, chosen by their list index.\n");
    printf("  -f FILE : read FILE (default: " PROBE_XML_FILE " on the card)\n");
    printf("  -h      : this help\n");
}

int main(int argc, char** argv)
{
    std::string file;
    int option;
    while ((option = getopt(argc, argv, "hf:")) != -1) {
        switch (option) {
        case 'f':
            file = optarg;
            break;
        case 'h':
            ProbeHelp();
            return 0;
        default:
            ProbeHelp();
            return 2;
        }
    }

    PROBE_INFO("start!!\n");
    ProbeTableInit();
    std::string path = file;
    std::string shownPath = file;
    if (file.empty()) {
        if (!BoardInit("kdipcprobe")) return 1;
        shownPath = PROBE_XML_FILE;
        path = BoardPath(PROBE_XML_FILE);
    }
    if (!ReadXml(path, shownPath)) {
        PROBE_ERROR("ReadXml is failed!\n");
        return -1;
    }
    probe.queue = ProbeIpcOpen();
    if (probe.queue < 0) {
        PROBE_ERROR("%d ipc msg queue open error!\n", probe.queue);
    } else {
        ProbeConsole();
    }
    PROBE_INFO("end!!\n");
    return 0;
}
