// The framed serial protocol over a socket pair standing in for the link:
// frames built byte-exact by every sender, the receive buffer's parse rules
// and answers, and each received code filling its record.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qpx_protocol.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Network byte order: the highest byte comes first, so 0x01020304 becomes 01 02 03 04 on any host.
// The shifts make this independent of the machine the test runs on.
Bytes Be32(uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Joins the parts in the order given. An empty part adds nothing, which lets Frame take an empty
// payload.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A frame as the companion device sends it; the CRC from zlib itself.
Bytes Frame(int code, const Bytes& payload, int crcFlip = 0, int etx = 0x03)
{
    Bytes frame = Cat({{0x02, static_cast<unsigned char>(code)}, Be32(static_cast<uint32_t>(payload.size())), payload});
    // The CRC covers everything before it, from the 0x02 to the last payload byte, but not the end
    // byte.
    uint32_t crc = static_cast<uint32_t>(crc32(0, frame.data(), static_cast<uInt>(frame.size()))) ^ crcFlip;
    return Cat({frame, Be32(crc), {static_cast<unsigned char>(etx)}});
}

// Counting bytes make a shifted or lost byte visible. They wrap at 256: with from at 1, index 254
// holds 255 and index 255 holds 0.
Bytes Fill(size_t n, int from = 1)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = static_cast<unsigned char>(from + i);
    return bytes;
}

// Reads a word as the host stores it, through memcpy because the records keep words at odd offsets
// such as 39. Comparing it with the big-endian value of the sent bytes shows that the module
// converted that field.
uint32_t HostWord(const unsigned char* at)
{
    uint32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

// The module keeps its state outside the fixture, so each test opens a fresh link and clears the
// kept data that an earlier test could have left. The module holds fds_[0]; the test reads the
// other end as the companion device.
class QpxLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Non-blocking matters for Sent: with a blocking socket its last read would wait forever
        // instead of reporting that nothing is left.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds_), 0);
        _qpx_init_module(fds_[0]);
        _qpx_set_gps_data(nullptr, 0);
        _qpx_set_remocon_setup_req(nullptr, 0);
        memset(buf, 0, sizeof buf);
        count = 0;
    }
    void TearDown() override
    {
        // The module lets go of the link before its descriptor is closed, so it never holds a
        // number that the system may hand out again.
        _qpx_deinit();
        close(fds_[0]);
        close(fds_[1]);
    }
    // Everything the module wrote to the link so far.
    Bytes Sent()
    {
        Bytes all;
        unsigned char chunk[1024];
        ssize_t n;
        while ((n = read(fds_[1], chunk, sizeof chunk)) > 0) all.insert(all.end(), chunk, chunk + n);
        return all;
    }
    // Appends behind the bytes still waiting, as successive reads from a serial line would. The
    // caller must keep the total within QPX_READ_BUFFER.
    void Receive(const Bytes& bytes)
    {
        memcpy(buf + count, bytes.data(), bytes.size());
        count += static_cast<int>(bytes.size());
    }
    // Returns the received code, or 0 when no frame was accepted. The module lowers count itself
    // as it takes bytes out of buf.
    int Parse(int* result = nullptr)
    {
        int ignored = -1;
        return _qpx_parse_packet(buf, &count, result != nullptr ? result : &ignored);
    }

    // Stays at -1 if socketpair fails, so the closes in TearDown, which still runs then, hit no
    // real descriptor.
    int fds_[2] = {-1, -1};
    unsigned char buf[QPX_READ_BUFFER];
    int count = 0;
};

TEST(QpxCrc, StandardCrc32)
{
    const unsigned char check[] = "123456789";
    // 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(_qpx_make_crc(check, 9), 0xCBF43926u);
    // Continues a CRC over a split input: the CRC of the first four digits seeds the run over the
    // other five, and the result must equal the one-pass value.
    EXPECT_EQ(_qpx_make_crc2(check + 4, 5, _qpx_make_crc(check, 4)), 0xCBF43926u);
    EXPECT_EQ(_qpx_make_crc(check, 0), 0u);
    unsigned char out[16];
    // An empty payload gives the smallest frame, 1 + 1 + 4 + 4 + 1 = 11 bytes, written out
    // literally below so that this check does not lean on Frame.
    EXPECT_EQ(_qpx_make_packet(out, 255, nullptr, 0), 11);
    EXPECT_EQ(Bytes(out, out + 11), (Bytes{0x02, 0xFF, 0, 0, 0, 0, 0x36, 0x6E, 0xC7, 0x24, 0x03}));
}

TEST_F(QpxLink, EverySenderBuildsItsFrame)
{
    uint32_t words[QPX_NOTI_WORDS];
    Bytes wordBytes;
    for (int i = 0; i < QPX_NOTI_WORDS; i++) {
        // Each word differs in its first and last byte, so swapped words or swapped bytes both
        // show: index 2 gives 0x03000002.
        words[i] = 0x01000000u * (i + 1) + static_cast<uint32_t>(i);
        Bytes w = Be32(words[i]);
        wordBytes.insert(wordBytes.end(), w.begin(), w.end());
    }
    // A text field is 10 bytes, padded with zeros. The argument must not be longer than that,
    // because the copy has no limit of its own.
    auto text10 = [](const char* s) {
        Bytes field(10, 0);
        memcpy(field.data(), s, strlen(s));
        return field;
    };
    // Each case fills a record through its setter and then sends it. The payload is spelled out by
    // hand, with numbers big-endian and the zero bytes at the end of several notices included,
    // since the length and the CRC cover them too.
    const struct {
        const char* name;
        std::function<int()> send;
        int code;
        Bytes payload;
    } cases[] = {
        {"test packet", [] { return _qpx_send_test_packet(); }, 255, {}},
        {"health status",
         [] {
             _qpx_set_health_status(1, 2, 0x01020304, 5, 6, 0xA0B0C0D0);
             return _qpx_resp_health_status();
         },
         130,
         Cat({{1, 2}, Be32(0x01020304), Be32(5), Be32(6), Be32(0xA0B0C0D0), Bytes(12, 0)})},
        {"boot notice",
         [&] {
             // The second text has 12 characters and arrives as the first 9 plus a zero, so a
             // field always ends in a zero byte. The empty third text becomes ten zeros.
             _qpx_set_boot_noti("V1.0", "ABCDEFGHIJKL", "", words);
             return _qpx_send_boot_nofi();
         },
         63,
         Cat({text10("V1.0"), text10("ABCDEFGHI"), text10(""), wordBytes, Bytes(16, 0)})},
        {"recording-mode notice",
         [] {
             _qpx_set_rec_mode_change_noti(1, 2, 0x11223344, 5, 6, 7, 0xFFFFFFFF);
             return _qpx_send_mode_change_noti();
         },
         65,
         Cat({{1, 2}, Be32(0x11223344), Be32(5), {6}, Be32(7), Be32(0xFFFFFFFF), Bytes(8, 0)})},
        {"setup notice",
         [&] {
             _qpx_set_blackbox_change_setup_noti(words);
             return _qpx_send_blackbox_change_setup_noti();
         },
         67,
         Cat({wordBytes, Bytes(16, 0)})},
        {"alarm notice",
         [] {
             // Negative values travel as 16-bit two's complement: -2 becomes FF FE.
             _qpx_set_alarm_noti(0xAABBCCDD, 7, 0x1234, -2);
             return _qpx_send_alarm_noti();
         },
         69,
         Cat({Be32(0xAABBCCDD), {7, 0x12, 0x34, 0xFF, 0xFE}, Bytes(16, 0)})},
        {"captured image",
         [] {
             // The entry is stored at position 1 of kind 2, and the index call then selects it,
             // because the send call names only the kind. The value -300 goes out as 65536 - 300 =
             // 65236, or FE D4.
             _qpx_set_capture_image_start(1714564800, 2, -300, "20240501-12h00m00s_E.jpg", 1, 3, 65536, 0xDEADBEEF, 129);
             _qpx_set_capture_image_index(2, 1);
             return _qpx_send_capture_image_start(2);
         },
         71,
         Cat({Be32(1714564800), {2, 0xFE, 0xD4},
              [] {
                  Bytes name(30, 0);
                  memcpy(name.data(), "20240501-12h00m00s_E.jpg", 24);
                  return name;
              }(),
              {1, 3}, Be32(65536), Be32(0xDEADBEEF), Be32(129)})},
        {"captured text file",
         [] {
             // Kind 0 is the list's number here, but the byte on the wire is 4, whereas kind 2 in
             // the case above goes out unchanged.
             _qpx_set_capture_image_start(5, 0, 0, "20240501-12h00m00s.txt", 0, 1, 10, 1, 1);
             _qpx_set_capture_image_index(0, 0);
             return _qpx_send_capture_image_start(0);
         },
         71,
         Cat({Be32(5), {4, 0, 0},
              [] {
                  Bytes name(30, 0);
                  memcpy(name.data(), "20240501-12h00m00s.txt", 22);
                  return name;
              }(),
              {0, 1}, Be32(10), Be32(1), Be32(1)})},
        {"image end",
         [] {
             _qpx_set_capture_image_start(9, 3, 0, "0123456789012345678901234567890123", 0, 1, 1, 1, 1);
             _qpx_set_capture_image_index(3, 0);
             // Only the kind is passed, so the name comes from the entry selected before. Storing
             // the entry, selecting it, building the end record and sending it must therefore
             // happen in this order.
             _qpx_set_capture_image_end(3);
             return _qpx_send_capture_image_end(3);
         },
         73,
         [] {
             Bytes name(30, 0);
             memcpy(name.data(), "01234567890123456789012345678", 29);   // cut to 29 characters
             return name;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.send(), 1) << c.name;
        // Reading the link also empties it for the next case, so a sender that wrote too much
        // fails under its own name.
        EXPECT_EQ(Sent(), Frame(c.code, c.payload)) << c.name;
    }
}

TEST_F(QpxLink, RawDataAndPayloadLimit)
{
    Bytes data = Fill(700);
    // Image data goes out without a frame, so the frame buffer's limit does not apply and 700
    // bytes pass.
    EXPECT_EQ(_qpx_send_capture_image_data(data.data(), static_cast<int>(data.size())), 1);
    EXPECT_EQ(Sent(), data);
    Bytes payload = Fill(502);
    // 502 payload bytes plus 11 make 513, one too many, and nothing at all may reach the link. 501
    // bytes make exactly 512 and go out.
    EXPECT_EQ(_qpx_send_packet(5, payload.data(), 502), 0);   // over the 512-byte frame buffer
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(_qpx_send_packet(5, payload.data(), 501), 1);
    EXPECT_EQ(Sent(), Frame(5, Bytes(payload.begin(), payload.begin() + 501)));
    _qpx_deinit();
    EXPECT_EQ(_qpx_send_test_packet(), 0);   // no link
}

TEST_F(QpxLink, ParseRules)
{
    Bytes good = Frame(5, {9, 9});
    Bytes second = Frame(9, {});
    // The length 600 is over the limit, so this start must be skipped rather than waited for. The
    // filler holds 02 03, another apparent start; its length bytes then read 04 05 02 05, running
    // into the next frame, and are far over 512 too.
    Bytes lengthFar = Cat({{0x02, 5}, Be32(600), Fill(5)});
    // Each case parses once from a fresh buffer. A damaged or wrongly sized frame is taken out and
    // gives code 0. Where it is answered, the payload is 1 for a bad CRC or end byte and 3 for a
    // wrong size. The answer's code is the received one plus 127 for 3, 5 and 7 (5 gives 132, or
    // 0x84), while 21 is answered with 21.
    const struct {
        const char* name;
        Bytes input;
        int code;
        Bytes left;     // what stays in the buffer
        Bytes answer;   // what the module sent back
    } cases[] = {
        {"fewer than 11 bytes", Bytes(good.begin(), good.begin() + 10), 0, Bytes(good.begin(), good.begin() + 10), {}},
        {"incomplete frame stays", Bytes(good.begin(), good.end() - 1), 0, Bytes(good.begin(), good.end() - 1), {}},
        {"one frame", good, 5, {}, {}},
        {"bytes before a frame go with it", Cat({{0x55, 0x02, 0x00, 0x03}, good}), 5, {}, {}},
        {"false start: an unknown code", Cat({{0x02, 0xFF, 0, 0, 0, 0}, good}), 5, {}, {}},
        {"false start: a length over 512", Cat({lengthFar, good}), 5, {}, {}},
        {"two frames: the second stays", Cat({good, second}), 5, second, {}},
        {"code 255 is never received", Frame(255, {}), 0, Frame(255, {}), {}},
        {"CRC error answered", Frame(5, {1}, 1), 0, {}, Frame(0x84, {1})},
        {"ETX error answered", Frame(3, Fill(65), 0, 0x04), 0, {}, Frame(130, {1})},
        {"CRC error of GPS data dropped", Frame(14, {1, 2}, 1), 0, {}, {}},
        {"CRC error of speed-camera data dropped", Frame(17, {1, 2}, 1), 0, {}, {}},
        {"modem record of 64 bytes", Frame(3, Fill(64)), 0, {}, Frame(130, {3})},
        {"changed setup of 179 bytes", Frame(7, Fill(179)), 0, {}, Frame(134, {3})},
        {"remote-control setup of 3 bytes", Frame(21, {1, 2, 3}), 0, {}, Frame(21, {3})},
    };
    for (const auto& c : cases) {
        // Some cases leave bytes behind on purpose, so the buffer is wiped before the next one.
        memset(buf, 0, sizeof buf);
        count = 0;
        Receive(c.input);
        EXPECT_EQ(Parse(), c.code) << c.name;
        EXPECT_EQ(Bytes(buf, buf + count), c.left) << c.name;
        EXPECT_EQ(Sent(), c.answer) << c.name;
        // The buffer's tail is left zeroed.
        EXPECT_EQ(Bytes(buf + count, buf + count + 16), Bytes(16, 0)) << c.name;
    }
}

TEST_F(QpxLink, CountOfCompleteFrames)
{
    Bytes incomplete = Frame(5, {1, 2});
    incomplete.pop_back();
    // The second frame's payload looks like an empty frame of code 23: 11 bytes with a zero
    // length, a zero CRC field and the end byte 3. It raises the count from two to three.
    Receive(Cat({Frame(5, {}), Frame(9, {0x02, 23, 0, 0, 0, 0, 0, 0, 0, 0, 3}), incomplete}));
    // Positions inside a payload count too; the incomplete frame does not.
    EXPECT_EQ(_qpx_find_cmd_packet_cnt(buf, &count), 3);
}

TEST_F(QpxLink, EachReceivedCodeFillsItsRecord)
{
    int result = -1;
    Bytes modem = Fill(65);
    Receive(Frame(3, modem));
    EXPECT_EQ(Parse(), 3);
    const unsigned char* info = _qpx_get_modem_info();
    // Byte 39 of the filler is 40, or 0x28, so the word sent there is 28 29 2A 2B. The bytes
    // before it must stay as they came.
    EXPECT_EQ(HostWord(info + 39), 0x28292A2Bu);
    EXPECT_EQ(HostWord(info + 45), 0x2E2F3031u);
    EXPECT_EQ(Bytes(info, info + 39), Bytes(modem.begin(), modem.begin() + 39));
    EXPECT_EQ(info[64], 65);

    Bytes setup = Fill(180, 0x10);
    Receive(Frame(7, setup));
    EXPECT_EQ(Parse(), 7);
    const unsigned char* changed = _qpx_get_smartphone_change_setup();
    EXPECT_EQ(HostWord(changed), 0x10111213u);
    // Offset 164 is the last word before the plain bytes: 0x10 + 164 = 0xB4. From 168 on the 12
    // remaining bytes are kept in the order received.
    EXPECT_EQ(HostWord(changed + 164), 0xB4B5B6B7u);
    EXPECT_EQ(Bytes(changed + 168, changed + 180), Bytes(setup.begin() + 168, setup.end()));

    Receive(Frame(14, Fill(300)));
    EXPECT_EQ(Parse(), 14);
    unsigned char gps[QPX_GPS_BUF_SIZE];
    int length = 0;
    EXPECT_EQ(_qpx_get_gps_data(gps, sizeof gps, &length), 300);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(Bytes(gps, gps + 300), Fill(300));
    // The second read still finds the data, so reading does not use it up.
    EXPECT_EQ(_qpx_get_gps_data(gps, 100, &length), 100);   // the caller's capacity holds
    EXPECT_EQ(length, 100);

    Receive(Frame(17, Fill(310)));
    EXPECT_EQ(Parse(), 17);
    const unsigned char* download = _qpx_get_speedcam_download_rcv();
    EXPECT_EQ(HostWord(download + 42), 0x2B2C2D2Eu);
    EXPECT_EQ(HostWord(download + 50), 0x33343536u);
    // The filler wraps, so the 310th byte is 310 - 256 = 54.
    EXPECT_EQ(download[309], static_cast<unsigned char>(310));
    // The pointer fetched before is used again, so the record must stay at the same address from
    // one frame to the next.
    Receive(Frame(17, Fill(40, 0x80)));   // a short frame leaves nothing of the last one
    EXPECT_EQ(Parse(), 17);
    EXPECT_EQ(Bytes(download, download + 40), Fill(40, 0x80));
    EXPECT_EQ(Bytes(download + 40, download + 310), Bytes(270, 0));

    Receive(Frame(21, {0xAB, 0xCD}));
    EXPECT_EQ(Parse(), 21);
    EXPECT_EQ(_qpx_get_remocon_setup_req()[0], 0xAB);
    EXPECT_EQ(_qpx_get_remocon_setup_req()[1], 0xCD);

    // These codes hand the first payload byte to the caller through result, such as 40 for 190;
    // the 9 behind it is ignored.
    for (int code : {190, 192, 194, 196, 198, 200}) {
        Receive(Frame(code, {static_cast<unsigned char>(code - 150), 9}));
        EXPECT_EQ(Parse(&result), code);
        EXPECT_EQ(result, code - 150);
    }
    // With no payload the result must be set to 0, not left at the 50 from the loop above.
    Receive(Frame(194, {}));
    EXPECT_EQ(Parse(&result), 194);
    EXPECT_EQ(result, 0);
    // These codes are only reported; their payload does not reach result.
    for (int code : {5, 9, 11, 13, 23, 25}) {
        Receive(Frame(code, {1, 2, 3}));
        EXPECT_EQ(Parse(), code);
    }
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Sent().empty());   // nothing of these is answered
}

TEST_F(QpxLink, OversizedGpsDataEmptiesTheKeptData)
{
    Bytes data = Fill(200);
    _qpx_set_gps_data(data.data(), 200);
    Bytes big(QPX_GPS_BUF_SIZE, 0x41);
    // A length equal to the buffer size is already too long. The 200 bytes stored before must go
    // as well, so a reader gets nothing rather than old data.
    _qpx_set_gps_data(big.data(), QPX_GPS_BUF_SIZE);
    unsigned char gps[QPX_GPS_BUF_SIZE];
    int length = -1;
    EXPECT_EQ(_qpx_get_gps_data(gps, sizeof gps, &length), 0);
    EXPECT_EQ(length, 0);
}

// Kinds and entries are unsigned, so -1 arrives as the largest value and must fail the same upper
// check as 5 or 6. Setters and senders refuse with 0, getters with a null pointer.
TEST_F(QpxLink, CaptureListsRefuseKindsAndEntriesOutOfRange)
{
    const struct {
        unsigned kind, seq;
    } refused[] = {{5, 0}, {static_cast<unsigned>(-1), 0}, {0, 6}, {0, static_cast<unsigned>(-1)}};
    for (const auto& r : refused)
        EXPECT_EQ(_qpx_set_capture_image_start(1, r.kind, 0, "x", r.seq, 1, 1, 1, 1), 0) << r.kind << "/" << r.seq;
    EXPECT_EQ(_qpx_get_capture_image_start(5), nullptr);
    EXPECT_EQ(_qpx_get_capture_image_filepath(0, 6), nullptr);
    EXPECT_EQ(_qpx_get_capture_image_end(static_cast<unsigned>(-1)), nullptr);
    EXPECT_EQ(_qpx_send_capture_image_end(7), 0);

    ASSERT_EQ(_qpx_set_capture_image_start(11, 1, 0, "a.jpg", 0, 2, 1, 1, 1), 1);
    ASSERT_EQ(_qpx_set_capture_image_start(12, 1, 0, "b.jpg", 1, 2, 1, 1, 1), 1);
    EXPECT_STREQ(_qpx_get_capture_image_filepath(1, 1), "b.jpg");
    // With two entries stored and the index at 0, one is still to come; once the index is 1, none
    // is.
    EXPECT_EQ(_qpx_has_capture_image_more(1), 1);
    _qpx_set_capture_image_index(1, 1);
    EXPECT_EQ(_qpx_has_capture_image_more(1), 0);
    // The index itself can be set out of range, so whatever uses it has to check it: the getter
    // gives null and the sender writes nothing.
    _qpx_set_capture_image_index(1, 6);
    EXPECT_EQ(_qpx_get_capture_image_start(1), nullptr);
    EXPECT_EQ(_qpx_send_capture_image_start(1), 0);
    EXPECT_TRUE(Sent().empty());
    // Clearing resets the index, here from 6 to 0, and empties the entries. An entry in range then
    // reads as an empty string, not as null.
    _qpx_clear_capture_image_list(1);
    EXPECT_EQ(_qpx_get_capture_image_index(1), 0);
    EXPECT_STREQ(_qpx_get_capture_image_filepath(1, 1), "");
}

}  // namespace
