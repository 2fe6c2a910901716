/*
 * Checks how text from an FTP server or a user is taken apart, without opening a connection.
 * CReply turns one reply line into a code, a class, a continuation flag and a message that can
 * grow as further lines arrive. The static parsers of CFtpConnection turn an address text into
 * host and port, and a passive reply into the address for the data connection.
 */
#include "brimfile/engine/CFtpConnection.h"
#include "brimfile/engine/CReply.h"

#include <gtest/gtest.h>

#include <string>

namespace brimfile {

namespace {

TEST(CReply, DecodesTheFirstWordOfALine) {
    // The class is the code divided by 100, so 550 gives 5 and 12345 gives 123. The first word is
    // used up even when it is no number: "free" is dropped and the code is 0. A "-" after the word
    // marks a continued reply whatever the word was, and such a message keeps its line end, while
    // a final line loses it.
    struct Case {
        const char* line;
        int code;
        int replyClass;
        bool continued;
        bool empty;
        const char* message;
    } cases[] = {
        {"220 Service ready\r\n", 220, 2, false, false, "Service ready"},
        {"220-Welcome\r\n", 220, 2, true, false, "Welcome\r\n"},
        {"331 Password required for joe.\r\n", 331, 3, false, false, "Password required for joe."},
        {"226\r\n", 226, 2, false, false, ""},
        {"  free text here\r\n", 0, 0, false, false, "text here"},
        {"\r\n", 0, 0, false, true, ""},
        {"", 0, 0, false, true, ""},
        {"550\tNo such file\n", 550, 5, false, false, "No such file"},
        {"12345 long code\r\n", 12345, 123, false, false, "long code"},
        {"abc-def x\r\n", 0, 0, true, false, "def x\r\n"},
    };
    for (const auto& c : cases) {
        CReply reply(c.line);
        EXPECT_EQ(reply.fCode, c.code) << c.line;
        EXPECT_EQ(reply.fClass, c.replyClass) << c.line;
        EXPECT_EQ(reply.fContinued, c.continued) << c.line;
        EXPECT_EQ(reply.fEmpty, c.empty) << c.line;
        EXPECT_STREQ(reply.Message(), c.message) << c.line;
    }
}

TEST(CReply, MessagesAreCutTo515Characters) {
    std::string line = "500 " + std::string(600, 'm') + "\r\n";
    CReply reply(line.c_str());
    EXPECT_EQ(std::string(reply.Message()).size(), 515u);
}

TEST(CReply, AppendToMessageTurnsTheFirstCRIntoALineEnd) {
    // A continued message is stored with its CR LF. Appending leaves a plain LF at the end of both
    // lines, and the next text follows directly after it.
    CReply reply("220-first line\r\n");
    reply.AppendToMessage("second\r\n");
    EXPECT_STREQ(reply.Message(), "first line\nsecond\n");
    reply.AppendToMessage("third");
    EXPECT_STREQ(reply.Message(), "first line\nsecond\nthird");
    // With true the text goes in front of the message, to explain a server's answer.
    CReply front("550 No such file");
    front.AppendToMessage("Cannot remove: ", true);
    EXPECT_STREQ(front.Message(), "Cannot remove: No such file");
    // A message already longer than 513 characters takes nothing more.
    std::string longLine = "500 " + std::string(514, 'x');
    CReply full(longLine.c_str());
    full.AppendToMessage("more");
    EXPECT_EQ(std::string(full.Message()), std::string(514, 'x'));
    // The result is cut to 514 characters.
    std::string nearly = "500 " + std::string(510, 'y');
    // 510 characters and 8 more would make 518. The limit of 514 after appending is one below the
    // 515 a new reply may hold.
    CReply cut(nearly.c_str());
    cut.AppendToMessage("zzzzzzzz");
    EXPECT_EQ(std::string(cut.Message()).size(), 514u);
}

TEST(CReply, CopiesAndResets) {
    CReply source("257 \"/pub\" is the current folder");
    CReply copy(false);
    copy = source;
    EXPECT_EQ(copy.fCode, 257);
    EXPECT_STREQ(copy.Message(), "\"/pub\" is the current folder");
    // A reply made without text still clears the target's "ok" when assigned, so no old message
    // remains beside the new code.
    CReply noText(false);
    CReply target("200 ok");
    target = noText;
    EXPECT_STREQ(target.Message(), "");
    source.Reset();
    EXPECT_EQ(source.fCode, 0);
    EXPECT_EQ(source.fClass, 0);
    EXPECT_STREQ(source.Message(), "");
}

TEST(CFtpConnection, AddressTextAndPort) {
    // Blanks around host and port are dropped. Port 0, 65535 and above, an empty port, letters and
    // a number too big for an integer all fall back to 21, with the host still cut at the colon; 1
    // and 65534 are the outermost ports accepted.
    struct Case {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"ftp.example.org", "ftp.example.org", 21},
        {"  ftp.example.org : 2121 ", "ftp.example.org", 2121},
        {"127.0.0.1:0", "127.0.0.1", 21},
        {"127.0.0.1:65535", "127.0.0.1", 21},
        {"127.0.0.1:65536", "127.0.0.1", 21},
        {"127.0.0.1:70000", "127.0.0.1", 21},
        {"127.0.0.1:65534", "127.0.0.1", 65534},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"127.0.0.1:abc", "127.0.0.1", 21},
        {"127.0.0.1:", "127.0.0.1", 21},
        {":2121", ":2121", 21},   // a colon first is not split
        {"127.0.0.1:99999999999999999999", "127.0.0.1", 21},
    };
    for (const auto& c : cases) {
        YString host;
        EXPECT_EQ(CFtpConnection::ParseAddress(c.text, host), c.port) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
    }
}

TEST(CFtpConnection, PassiveReplyForms) {
    // The port is the fifth number times 256 plus the sixth: 4 * 256 + 1 = 1025 and 200 * 256 + 10
    // = 51210. Dots separate as well as commas. Only three digits of a number count, so 1234 is
    // read as 123. With five numbers instead of six the reply is refused.
    struct Case {
        const char* message;
        bool ok;
        const char* address;
        int port;
    } cases[] = {
        {"Entering Passive Mode (10,0,0,5,4,1)", true, "10.0.0.5", 1025},
        {"Entering Passive Mode (10,0,0,5,4,1).", true, "10.0.0.5", 1025},
        {"Entering Passive Mode (127.0.0.1.200.10)", true, "127.0.0.1", 51210},
        {"Passive (1234,0,0,1,0,21)", true, "123.0.0.1", 21},
        {"(10,0,0,5,4,1)", false, "", 0},                       // nothing before the parenthesis
        {"Entering Passive Mode 10,0,0,5,4,1", false, "", 0},   // no parenthesis at all
        {"Entering Passive Mode (10,0,0,5,4)", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        YString address;
        int port = -1;
        EXPECT_EQ(CFtpConnection::ParsePassiveReply(c.message, address, port), c.ok) << c.message;
        // Address and port are compared only after a success; a refused reply promises nothing
        // about them.
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.message;
            EXPECT_EQ(port, c.port) << c.message;
        }
    }
}

}   // namespace

}   // namespace brimfile
