// Reading a private daemon's logs back into what was said: written logs, no daemon.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "speech/testing/private_speechd.h"

namespace brivelo {
namespace {

// Standard base64 with padding, which keeps a text with spaces or line breaks in one field of
// said.log. "A" is 0x41, whose bits split into 16 and 16, giving "QQ==".
std::string base64(const std::string& in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Without the casts, bytes of 0x80 and up, as in accented UTF-8 letters, could be negative and
    // overwrite the higher bits.
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 |
                       (unsigned char)in[i + 2];
    for (int s : {18, 12, 6, 0}) out += digits[(v >> s) & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16;
    out += std::string{digits[(v >> 18) & 63], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += std::string{digits[(v >> 18) & 63], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

// Writes logs in the daemon's and the recording script's formats.
class Logs {
 public:
  explicit Logs(const std::string& dir) : _dir(dir) {}
  // The files are written only here, which is why the tests keep their Logs in an inner block: it
  // must close before spoken() reads them. A second Logs on the same folder replaces the first
  // one's files.
  ~Logs() {
    std::ofstream(_dir + "/logs/protocol.log", std::ios::binary) << _protocol;
    std::ofstream(_dir + "/said.log", std::ios::binary) << _said;
  }
  // Bytes ending in "\r\n" spread an entry over two lines: "speak\r\n" gives a line ending in
  // "DATA:|speak\r" and then "| (7)". The number counts bytes, not characters.
  Logs& data(int fd, const std::string& bytes) {
    _protocol += "[Tue Dec 15 04:12:23 2026 : 490521] speechd:     " + std::to_string(fd) +
                 ":DATA:|" + bytes + "| (" + std::to_string(bytes.size()) + ")\n";
    return *this;
  }
  Logs& reply(int fd, const std::string& bytes) {
    _protocol += "[Tue Dec 15 04:12:23 2026 : 490603] speechd:     " + std::to_string(fd) +
                 ":REPLY:|" + bytes + "|\n";
    return *this;
  }
  // One message as libspeechd sends it: priority, SPEAK, the dot-escaped text, the final dot.
  Logs& speak(int fd, const std::string& escaped) {
    data(fd, "SET SELF PRIORITY MESSAGE\r\n").reply(fd, "202 OK PRIORITY SET\r\n");
    data(fd, "speak\r\n").reply(fd, "230 OK RECEIVING DATA\r\n");
    data(fd, escaped + "\r\n").data(fd, ".\r\n");
    return reply(fd, "225-1\r\n225 OK MESSAGE QUEUED\r\n");
  }
  Logs& restart() {
    // commands() looks for this same line start, so the two must stay in step.
    _protocol += "### private_speechd restart\n";
    return *this;
  }
  // Without a language: a log of a recording script that did not note it.
  Logs& start(int pid, const std::string& text, const std::string& language = "-") {
    // start(2, "A", "es") writes "start 2 QQ== es"; the default "-" leaves the last field out.
    _said += "start " + std::to_string(pid) + " " + base64(text);
    if (language != "-") _said += " " + language;
    _said += "\n";
    return *this;
  }
  Logs& end(int pid) {
    _said += "end " + std::to_string(pid) + "\n";
    return *this;
  }

 private:
  std::string _dir, _protocol, _said;
};

class SpeechdSaidTest : public ::testing::Test {
 protected:
  PrivateSpeechd daemon;  // never started: only its folder is used
  void SetUp() override { std::ofstream(daemon.dir() + "/.keep"); }
  Logs logs() {
    std::system(("mkdir -p " + daemon.dir() + "/logs").c_str());
    // The returned object is built directly in the caller's variable, so its destructor writes the
    // files once, at the end of the caller's block.
    return Logs(daemon.dir());
  }
};

// logs() is not called, so neither log exists; the script has to take that as nothing said rather
// than fail.
TEST_F(SpeechdSaidTest, NothingSaidIsAnEmptyList) { EXPECT_TRUE(daemon.spoken().empty()); }

TEST_F(SpeechdSaidTest, EveryStateIsToldFromTheScriptRuns) {
  {
    Logs l = logs();
    for (const char* t : {"A", "B", "C", "D", "E", "F", "G"}) l.speak(17, t);
    // B has a start but no end before C starts, so it was cut off. D has no start although E has
    // one, so it was dropped. F is the last start and has no end, so it is still being spoken, and
    // G, with nothing started after it, is waiting.
    l.start(1, "A").end(1).start(2, "B").start(3, "C").end(3).start(5, "E").end(5).start(6, "F");
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{"A", SaidState::completed},
                                       {"B", SaidState::cut_off},
                                       {"C", SaidState::completed},
                                       {"D", SaidState::dropped},
                                       {"E", SaidState::completed},
                                       {"F", SaidState::speaking},
                                       {"G", SaidState::waiting}}));
}

TEST_F(SpeechdSaidTest, TextsComeBackExactlyAsTheClientSentThem) {
  // The "| (5)" inside the text looks like the tail of a log entry, so a reader that cut at the
  // first such mark would lose the rest. The escaped form doubles the dot at the start of both
  // lines.
  const std::string tricky = ". Inicio | (5) «medio»\r\n.fin ¡sí! ¿no? 'comillas' $HOME";
  const std::string escaped = ".. Inicio | (5) «medio»\r\n..fin ¡sí! ¿no? 'comillas' $HOME";
  std::string long_text;
  while (long_text.size() < 800) long_text += "Año tras año, el pingüino juega al golf. ";
  {
    Logs l = logs();
    l.speak(17, escaped).speak(17, long_text).speak(17, "Multi\nlínea");
    l.start(1, tricky).end(1).start(2, long_text).end(2).start(3, "Multi\nlínea").end(3);
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{tricky, SaidState::completed},
                                       {long_text, SaidState::completed},
                                       {"Multi\nlínea", SaidState::completed}}));
}

TEST_F(SpeechdSaidTest, MessagesAreOrderedByWhenTheyWereComplete) {
  {
    Logs l = logs();
    // Client 17 begins first, but its final dot comes after that of client 18, so it is listed
    // second. Its text also arrives in two entries that must be joined, with the other client's
    // message in between.
    l.data(17, "speak\r\n").data(17, "Primero en empezar");
    l.speak(18, "Otro cliente");
    l.data(17, "\r\n").data(17, ".\r\n");
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{"Otro cliente", SaidState::waiting},
                                       {"Primero en empezar", SaidState::waiting}}));
}

TEST_F(SpeechdSaidTest, ARestartForgetsAMessageHalfSent) {
  {
    Logs l = logs();
    // No final dot follows. The new message uses the same fd, 17, so a reader that kept the old
    // state would take it as more of the lost text.
    l.data(17, "speak\r\n").data(17, "Perdido en la caída\r\n");
    l.restart();
    l.speak(17, "Tras el reinicio");
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{"Tras el reinicio", SaidState::waiting}}));
}

TEST_F(SpeechdSaidTest, ScriptTextsRecodedToLatin1OrSplitInPiecesStillMatch) {
  {
    Logs l = logs();
    l.speak(17, "¡Olé, señor!").speak(17, "Uno. Dos. Tres.").speak(17, "Cuatro. Cinco.");
    // \xA1, \xE9 and \xF1 are ¡, é and ñ as single Latin-1 bytes, where the client's UTF-8 has two
    // each. A hex escape swallows any hex digits after it, so the next character must not be one.
    l.start(1, "\xA1Ol\xE9, se\xF1or!").end(1);
    l.start(2, "Uno.").end(2).start(3, "Dos.").end(3).start(4, "Tres.").end(4);
    // Cinco has started but not ended, so the whole message counts as still being spoken although
    // its first piece is done.
    l.start(5, "Cuatro.").end(5).start(6, "Cinco.");
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{"¡Olé, señor!", SaidState::completed},
                                       {"Uno. Dos. Tres.", SaidState::completed},
                                       {"Cuatro. Cinco.", SaidState::speaking}}));
}

TEST_F(SpeechdSaidTest, EachMessageTellsTheLanguageItBeganIn) {
  {
    Logs l = logs();
    l.speak(17, "Hola.").speak(17, "Uno. Dos.").speak(17, "Viejo.").speak(17, "Nunca.");
    // The second piece of "Uno. Dos." runs in "en", yet "es" is expected: the first piece decides.
    l.start(1, "Hola.", "en").end(1).start(2, "Uno.", "es").end(2).start(3, "Dos.", "en").end(3);
    // An empty language does not by itself mean a message never began: Viejo is completed, but its
    // start line noted none.
    l.start(4, "Viejo.").end(4);
  }
  EXPECT_EQ(daemon.spoken(), (SaidList{{"Hola.", SaidState::completed, "en"},
                                       {"Uno. Dos.", SaidState::completed, "es"},
                                       {"Viejo.", SaidState::completed, ""},
                                       {"Nunca.", SaidState::waiting, ""}}));
}

TEST(PrivateSpeechdEnv, PointsAClientAtThePrivateSocketWithAutospawnOff) {
  PrivateSpeechd daemon;
  EXPECT_EQ(daemon.address(), "unix_socket:" + daemon.dir() + "/run/speechd.sock");
  const auto env = daemon.env();
  // Stops the test here on a wrong size, as the lines below index both entries.
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0], std::make_pair(std::string("SPEECHD_ADDRESS"), daemon.address()));
  EXPECT_EQ(env[1], std::make_pair(std::string("SPEECHD_CMD"), std::string("/bin/false")));
  // Constructing the object only makes the folder, so the script must report that nothing runs.
  EXPECT_FALSE(daemon.running());
}

}  // namespace
}  // namespace brivelo
