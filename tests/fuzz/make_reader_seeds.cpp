// Writes the seeds of the game data readers' corpora that the engine writes
// itself (binary records and sections, and the text files its savers
// make), from the sample project with the sample map loaded:
//   build/default/tests/fuzz/fuzz_seeds tests/fuzz/corpus
// Each seed is a file of <corpus>/<reader>/, after the number of its part
// for readers of several parts (tests/fuzz/readers.h); files are
// rewritten, nothing else is touched. The copies of the sample game's own files and
// the damaged inputs are tests/fuzz/make_seeds.py's.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../support/socket_pump.h"
#include "app/hardwareinfo.h"
#include "app/startup.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"
#include "content/objectcollection.h"
#include "content/properties/collisionmask.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "content/tiles/seasons.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "gui/root/basecontrol.h"
#include "lobbyaccounts.h"
#include "mapgen/castles/castles.h"
#include "net/lan/lan.h"
#include "net/lan/lanmanager.h"
#include "net/lobby/publicserver.h"
#include "net/package/package.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "platform/sockets.h"
#include "platform/valuestore.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "readers.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Root of the corpus, set by main before the first Put. It has to be absolute, because the current
// folder becomes the sample game's before anything is written.
fs::path corpus;

// Makes the reader's folder when needed and replaces a seed of the same name. The bytes go out in
// binary mode and by the string's length, so zeros and line ends inside a record are kept as they
// are.
void Put(const std::string& reader, const std::string& name, const std::string& bytes) {
  fs::create_directories(corpus / reader);
  std::ofstream(corpus / reader / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies the whole stream from its start, whatever the current position, so callers need not
// rewind after writing.
std::string Bytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// What write writes, as <reader>/<name>.bin after the part bytes.
template <class Write>
void PutWritten(const std::string& reader, const std::string& name, const std::string& part, Write&& write) {
  // The part bytes stay out of the stream and are put in front afterwards, so write starts at
  // position 0 as it would in a real file. For example, name "section" with part "\x01" gives
  // section.bin, whose first byte is 1 and whose record begins at the second.
  TMemoryStream stream;
  write(stream);
  Put(reader, name + ".bin", part + Bytes(stream));
}

// A file through the file layer (names with '\\' as the engine writes
// them).
std::string ReadFile(const std::string& name) {
  // When no stream can be had the result is an empty string, so a caller that does not check
  // first, as with profile.cfg, writes an empty seed.
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead, true);
  if (!stream) return {};
  std::string bytes(size_t(stream->Size()), '\0');
  stream->ReadBuffer(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// A package's wire bytes, with sender and target in its header.
std::string Wire(const TXPackage& package, int32_t sender, int32_t target = 0) {
  // The header is made from the finished package and the body is appended to it. Results can be
  // joined end to end, which is how the seeds below form a run of several packages.
  uint8_t header[kPackageHeaderSize];
  package.HeaderFor(sender, target, header);
  return std::string(reinterpret_cast<const char*>(header), kPackageHeaderSize) +
         std::string(reinterpret_cast<const char*>(package.Body()), size_t(package.BodyLength()));
}

// A package of code whose body write fills.
template <class Write>
std::string WirePackage(uint16_t code, int32_t sender, int32_t target, Write&& write) {
  // The code is set before write adds the body, and the header is made last, in Wire, once the
  // body is complete.
  TXPackage package;
  package.Clear(code);
  write(package);
  return Wire(package, sender, target);
}
std::string WireEmpty(uint16_t code, int32_t sender, int32_t target = 0) {
  return WirePackage(code, sender, target, [](TXPackage&) {});
}

// A parser tree as LAN parser messages carry it, after its id.
void WriteParser(TXPackage& package, int32_t id) {
  package.WriteInteger(id);
  // A small nested tree: Order at the root and an Id of 7 one level down under Target, so that the
  // reader meets both a plain value and a child node.
  TKRTParserStruct tree;
  tree.WriteString("Order", "Attack");
  tree.ForcePath("Target")->WriteInteger("Id", 7);
  // The tree is first written to a stream of its own, because WriteData takes a pointer and a
  // length.
  TMemoryStream stream;
  tree.WriteBinary(stream);
  package.WriteData(stream.Memory(), int32_t(stream.Size()));
}

// The seeds of what LAN peers and a lobby send the record manager, whose
// own address is 127.0.0.1 (tests/fuzz/project.cpp): a member's session
// (its host 127.0.0.3 with a member 127.0.0.4) carrying the recorded
// actions, what a host hears from itself, discovery datagrams, and a
// lobby's replies to a copy in the lobby, to one hosting a session there
// and to one that joined (lobby ids from 1001).
void PutLanSeeds(const std::string& actions) {
  // The lowest byte of each integer is the first number of the address: 0x0300007F reads 7F, 00,
  // 00, 03 from the low byte up, giving the host's address that ends in 3.
  constexpr int32_t own = 0x0100007F, host = 0x0300007F, other = 0x0400007F;
  TXLanServerInfoBase server;
  server.Name = "Sample";
  server.MapFile = "data\\maps\\sample.map";
  server.MaxPlayers = 4;
  server.Host = "sample-host";
  server.Money = 500;
  TXLanClientInfo member;
  member.PlayerName = "Player2";
  member.Name = "Ann";
  member.Team = 2;
  TXLanClientInfo self;
  self.PlayerName = "Player1";
  self.Name = "Self";
  // The closure keeps a reference to the record, so the record must outlive the call that uses it;
  // member and self live until the function ends. The same closure form serves both the client
  // info and the new member packages.
  auto record = [](const TXLanClientInfoBase& r) { return [&r](TXPackage& p) { r.WriteTo(p); }; };
  // Writes the frame number and the flags, and two more integers only when the low bit of flags is
  // set: lockstep(0, 0) writes two values, lockstep(1, 1) writes four. Frame and flags are
  // captured by value, since the parameters are gone by the time the closure runs.
  auto lockstep = [](int32_t frame, uint8_t flags) {
    return [=](TXPackage& p) {
      p.WriteInteger(frame);
      p.WriteByte(flags);
      if (flags & 1) {
        p.WriteInteger(0x12345678);
        p.WriteInteger(0x0ABCDEF0);
      }
    };
  };
  // The same recorded actions are the payload of the action packages in the LAN seeds and in both
  // the hosting and the joined lobby seeds.
  auto actionsOf = [&](TXPackage& p) { p.WriteData(actions.data(), int32_t(actions.size())); };

  // After the host's id and the server record comes the number of members, followed by an id and a
  // record for each: 1 here, then other and member. The joined lobby seed further down writes 0
  // and therefore no pairs.
  const std::string welcome = WirePackage(kLanWelcome, host, own, [&](TXPackage& p) {
    p.WriteInteger(host);
    server.WriteTo(p);
    p.WriteInteger(1);
    p.WriteInteger(other);
    member.WriteTo(p);
  });
  // The packages stand in the order a session goes through: the welcome, the member and server
  // records, the start, all ready, go, then actions and frames 0 and 1. The member's leaving and
  // the refusal come last, so that the earlier packages are read while the session is still whole.
  Put("lanpackages", "member.bin",
      std::string(1, '\x01') + welcome +
          WirePackage(kLanServerInfo, host, 0, [&](TXPackage& p) { server.WriteTo(p); }) +
          WirePackage(kLanClientInfo, other, 0, record(member)) +
          WirePackage(kLanNewMember, 0x0500007F, 0, record(member)) +
          WirePackage(kLanParser, other, own, [](TXPackage& p) { WriteParser(p, 7); }) +
          WirePackage(kLanSessionStart, host, 0,
                      [](TXPackage& p) {
                        p.WriteInteger(1234);
                        p.WriteInteger(60);
                      }) +
          WireEmpty(kLanAllReady, host) + WireEmpty(kLanGo, host) + WirePackage(kLanActions, host, 0, actionsOf) +
          WirePackage(kLanFrame, host, 0, lockstep(0, 0)) + WirePackage(kLanFrame, host, 0, lockstep(1, 1)) +
          WirePackage(kLanKeepAlive, host, 0, [](TXPackage& p) { p.WriteInteger(1); }) +
          WireEmpty(kLanMemberLeft, other) +
          WirePackage(kLanRefused, host, own, [](TXPackage& p) { p.WriteString("its game has begun"); }));
  // The part byte is built as std::string(1, '\x00') because a string made from the literal "\x00"
  // would be empty and the first package byte would be taken for the part. The packages come from
  // the host's own id, except the last, a join from another address.
  Put("lanpackages", "host.bin",
      std::string(1, '\x00') + WirePackage(kLanClientInfo, own, 0, record(self)) +
          WirePackage(kLanParser, own, 0, [](TXPackage& p) { WriteParser(p, 3); }) + WireEmpty(kLanReady, own) +
          WirePackage(kLanActions, own, 0, actionsOf) + WirePackage(kLanFrameAck, own, 0, lockstep(0, 1)) +
          WirePackage(kLanJoin, 0x0200007F, 0, [&](TXPackage& p) {
            p.WriteString("");
            member.WriteTo(p);
          }));
  // The query and the gone datagram have no body, while the announcement and the update both carry
  // the full server record. The host is thus announced, updated and gone within one input.
  Put("lanpackages", "datagrams.bin",
      std::string(1, '\x02') + WireEmpty(kLanQuery, 0x0200007F) +
          WirePackage(kLanAnnounce, host, 0, [&](TXPackage& p) { server.WriteTo(p); }) +
          WirePackage(kLanUpdate, host, 0, [&](TXPackage& p) { server.WriteTo(p); }) + WireEmpty(kLanGone, host));

  // The lobby.
  constexpr int32_t me = 1001, ann = 1002, bob = 1003;
  // The closure copies the initializer_list but not the array behind it, which lives only to the
  // end of the full expression. Call the closure within the statement that makes it, as is done
  // below, and never keep it in a variable.
  auto shortStrings = [](std::initializer_list<const char*> texts) {
    return [=](TXPackage& p) {
      for (const char* t : texts) p.WriteShortString(t);
    };
  };
  // The id the client is to have travels as the package's sender, not in the body. This lets the
  // same body log in 1001 for the lobby and hosting seeds and 1003 for the joined one.
  auto login = [&](int32_t id) {
    return WirePackage(kLobbyLoginReply, id, 0, [&](TXPackage& p) {
      p.WriteByte(0);
      shortStrings({"Self", "North"})(p);
      p.WriteInteger(50);
      p.WriteInteger(4);
      p.WriteInteger(2);
      WriteDateTime(p, 45000.5);
      p.WriteShortString("about me");
      // Clients, then sessions, each list ended by 0.
      p.WriteInteger(ann);
      p.WriteByte(1);
      shortStrings({"Ann", "West", "hi"})(p);
      p.WriteInteger(0);
      // A session is known by the id of the client that leads it, here Ann's. The last 0 of the
      // body again stands in the place of the next such id.
      p.WriteInteger(ann);
      p.WriteInteger(4);
      shortStrings({"Ann's game", "data\\maps\\sample.map"})(p);
      p.WriteInteger(300);
      p.WriteBoolean(true);
      p.WriteByte(1);
      p.WriteInteger(1);
      p.WriteInteger(ann);
      p.WriteInteger(0);
    });
  };
  // Writes the number of entries, then an id and a value for each, the value as an integer for
  // scores and as one byte otherwise. For {bob, 3}, {me, 1} without scores that is 2, 1003, byte
  // 3, 1001, byte 1. As with shortStrings, the closure must be called within the statement that
  // makes it.
  auto states = [](std::initializer_list<std::pair<int32_t, int32_t>> entries, bool scores) {
    return [=](TXPackage& p) {
      p.WriteInteger(int32_t(entries.size()));
      for (const auto& [id, value] : entries) {
        p.WriteInteger(id);
        if (scores)
          p.WriteInteger(value);
        else
          p.WriteByte(uint8_t(value));
      }
    };
  };
  // The login stands first because it gives the own id and the lists the rest refers to. Bob
  // connects before his details and his session arrive, and that session is created before it is
  // joined, locked, left and closed, so that the later packages name clients and sessions already
  // told of.
  const std::string lobby = login(me) +
                            WirePackage(kLobbyClientConnected, bob, 0,
                                        [&](TXPackage& p) {
                                          shortStrings({"Bob", "East", "new here"})(p);
                                          p.WriteByte(0);
                                        }) +
                            WirePackage(kLobbyClientInfo, 0, me,
                                        [&](TXPackage& p) {
                                          p.WriteInteger(bob);
                                          p.WriteByte(2);
                                          shortStrings({"Bob", "East"})(p);
                                          p.WriteInteger(10);
                                          p.WriteInteger(3);
                                          p.WriteInteger(1);
                                          WriteDateTime(p, 45001.25);
                                          p.WriteShortString("new here");
                                        }) +
                            WirePackage(kLobbyMessage, ann, me, shortStrings({"hello"})) +
                            WirePackage(kLobbySessionCreated, bob, 0,
                                        [&](TXPackage& p) {
                                          p.WriteByte(3);
                                          p.WriteInteger(2);
                                          shortStrings({"Bob's game", "data\\maps\\generated.map"})(p);
                                          p.WriteInteger(100);
                                          p.WriteBoolean(false);
                                          p.WriteByte(0);
                                        }) +
                            WirePackage(kLobbySessionInfo, bob, 0,
                                        [&](TXPackage& p) {
                                          p.WriteInteger(2);
                                          shortStrings({"Bob's game", "data\\maps\\generated.map"})(p);
                                          p.WriteInteger(100);
                                          p.WriteBoolean(false);
                                          p.WriteByte(0);
                                          p.WriteInteger(1);
                                          p.WriteInteger(bob);
                                          p.WriteByte(3);
                                        }) +
                            WirePackage(kLobbySessionJoined, me, 0,
                                        [&](TXPackage& p) {
                                          // The one who joins is the package's sender, me, and the
                                          // body names the session by Bob's id.
                                          p.WriteInteger(bob);
                                          p.WriteByte(1);
                                        }) +
                            WirePackage(kLobbyMemberTeam, bob, 0, [](TXPackage& p) { p.WriteByte(2); }) +
                            WirePackage(kLobbySessionMessage, bob, me, shortStrings({"ready?"})) +
                            WirePackage(kLobbySessionParser, bob, me, [](TXPackage& p) { WriteParser(p, 9); }) +
                            WirePackage(kLobbySessionLocked, bob, 0, states({{bob, 3}, {me, 1}}, false)) +
                            WirePackage(kLobbySessionLeft, me, 0,
                                        [&](TXPackage& p) {
                                          // Only Bob remains in the list sent with the leaving, so
                                          // it holds one entry where the lock before it held two.
                                          p.WriteBoolean(false);
                                          states({{bob, 3}}, false)(p);
                                        }) +
                            WirePackage(kLobbySessionClosed, bob, 0,
                                        [&](TXPackage& p) {
                                          WriteDateTime(p, 45002.0);
                                          // Here the values are scores and are written as
                                          // integers, unlike the single bytes of the lock and the
                                          // leaving.
                                          states({{bob, 12}, {me, 7}}, true)(p);
                                        }) +
                            WirePackage(kLobbyTopList, 0, me,
                                        [&](TXPackage& p) {
                                          // Each entry is led by a 1, and a 0 in that place ends
                                          // the list: 1 and Ann's values, 1 and Bob's values, 0.
                                          // No count is written.
                                          for (const char* nick : {"Ann", "Bob"}) {
                                            p.WriteByte(1);
                                            shortStrings({nick, "West"})(p);
                                            p.WriteInteger(90);
                                            p.WriteInteger(20);
                                            p.WriteInteger(15);
                                            WriteDateTime(p, 45000.75);
                                          }
                                          p.WriteByte(0);
                                        }) +
                            WirePackage(kLobbyUserExist, 0, me,
                                        [](TXPackage& p) {
                                          p.WriteShortString("ann@lobby.test");
                                          p.WriteBoolean(true);
                                        }) +
                            WirePackage(kLobbyKickDone, me, 0, [&](TXPackage& p) { p.WriteInteger(ann); }) +
                            WireEmpty(kLobbyClientDisconnected, ann) +
                            WirePackage(kLobbyRegisterReply, 0, 0, [](TXPackage& p) { p.WriteByte(6); });
  Put("lobbyreplies", "lobby.bin", std::string(1, '\x00') + lobby);
  // Hosting a session in the lobby: Ann joins it and plays.
  Put("lobbyreplies", "host.bin",
      std::string(1, '\x01') + login(me) +
          WirePackage(kLanJoin, ann, me,
                      [&](TXPackage& p) {
                        // Inside a lobby session the LAN package codes are used again, with lobby
                        // ids as sender and target where the LAN seeds have addresses.
                        p.WriteString("");
                        member.WriteTo(p);
                      }) +
          WirePackage(kLanClientInfo, ann, me, record(member)) + WireEmpty(kLanReady, ann) +
          WirePackage(kLanActions, ann, me, actionsOf) + WirePackage(kLanFrameAck, ann, me, lockstep(0, 1)) +
          WirePackage(kLobbySessionLeft, ann, 0, [&](TXPackage& p) {
            p.WriteBoolean(false);
            // With no entries left just the count 0 is written.
            states({}, false)(p);
          }));
  // Joined to Ann's session (the session of master 1001; the own id is
  // 1003).
  Put("lobbyreplies", "member.bin",
      std::string(1, '\x02') + login(bob) +
          WirePackage(kLanWelcome, me, bob,
                      [&](TXPackage& p) {
                        // The client 1001 now plays the host, so its id is both the sender and the
                        // first value of the body, and the session start, frames and closing that
                        // follow come from it too.
                        p.WriteInteger(me);
                        server.WriteTo(p);
                        p.WriteInteger(0);
                      }) +
          WirePackage(kLanSessionStart, me, 0,
                      [](TXPackage& p) {
                        p.WriteInteger(99);
                        p.WriteInteger(30);
                      }) +
          WireEmpty(kLanAllReady, me) + WireEmpty(kLanGo, me) + WirePackage(kLanActions, me, 0, actionsOf) +
          WirePackage(kLanFrame, me, 0, lockstep(0, 1)) + WireEmpty(kLanClosed, me));
}

// The seeds of the lobby server's reading of its clients (tests/fuzz/
// lobby.cpp): what the LAN code's own lobby requests put on the wire,
// received by the test lobby server on loopback and written as that
// target's steps (the client's number, the count, the bytes), the clients
// numbered in the order the server first heard them.
void PutLobbyRequestSeeds() {
  // One scripted run against a live server. play adds its clients to lans instead of owning them,
  // so they stay connected after it returns, while the last requests are still being delivered.
  struct Conversation {
    const char* name;
    std::function<void(lobby::TLobbyServer& server, std::vector<std::unique_ptr<TXLan>>& lans)> play;
  };
  // Waits until the server counts as many connections as there are clients, so they connect one at
  // a time in the order they are added. The returned reference stays valid as lans grows, because
  // the vector holds pointers and moving those does not move the TXLan.
  const auto connect = [](lobby::TLobbyServer& server, std::vector<std::unique_ptr<TXLan>>& lans) -> TXLan& {
    lans.push_back(std::make_unique<TXLan>());
    TXLan& lan = *lans.back();
    lan.EnterPublicServer("127.0.0.1", server.Port());
    test::Pump([&] { return server.ConnectionCount() == lans.size(); });
    return lan;
  };
  // Waits for the login to succeed, so it is meant for accounts the server accepts; the refused
  // logins below go through connect and PublicServerLogin without that wait.
  const auto logIn = [&](lobby::TLobbyServer& server, std::vector<std::unique_ptr<TXLan>>& lans, const char* email,
                         const char* password) -> TXLan& {
    TXLan& lan = connect(server, lans);
    lan.PublicServerLogin(email, password);
    test::Pump([&] { return lan.LoggedIn(); });
    return lan;
  };
  const Conversation conversations[] = {
      // Ann hosts a session that a new player registers for and joins;
      // the session's settings, team, score, lock, a tree, messages,
      // questions to the lobby, and the session's end.
      {"session.bin",
       [&](lobby::TLobbyServer& server, std::vector<std::unique_ptr<TXLan>>& lans) {
         TXLan& ann = logIn(server, lans, "ann@lobby.test", "pw-ann-1");
         TXLan& fresh = connect(server, lans);
         // No separate login follows: the wait relies on a registration also logging the new
         // client in. The second registration is therefore sent by a client that is already logged
         // in.
         fresh.PublicServerRegister("new@lobby.test", "pw-new", "Newt", "West", "hi");
         test::Pump([&] { return fresh.LoggedIn(); });
         fresh.PublicServerRegister("ignored", "pw-new2", "Newton", "West", "");
         // CreateGame is given just the password, so the session's name, map, money and number of
         // players have to be filled in beforehand.
         ann.ServerInfo().MaxPlayers = 4;
         ann.ServerInfo().Name = "Game";
         ann.ServerInfo().MapFile = "maps\\a.map";
         ann.ServerInfo().Money = 300;
         ann.CreateGame("sesame");
         // The joining client must first have heard of the session through its own copy of the
         // lobby's lists; without the wait it could ask to join one it does not know.
         test::Pump([&] { return fresh.PublicServer()->SessionIndexOfClient(ann.OwnId()) >= 0; });
         // The password has to match the one given to CreateGame, and the host is named by its
         // lobby id written as text.
         fresh.JoinGame("sesame", std::to_string(ann.OwnId()), false);
         // Both ends must count the two members before going on, because the requests that follow
         // name the new client as a member of the session.
         test::Pump([&] { return ann.MemberCount() == 2 && fresh.MemberCount() == 2; });
         ann.SetFogOfWar(true);
         fresh.SetOwnTeam(2);
         ann.SetClientScore(fresh.OwnId(), 77);
         ann.LockServer();
         // From here on nothing is waited for: the requests are sent one after another and the
         // pumping after play delivers them. Closing the session, removing the client and ending
         // come last, since the messages and the tree before them need the session.
         TKRTParserStruct tree;
         tree.WriteInteger("x", 5);
         ann.PublicServerSendSessionParser(9, tree, fresh.OwnId());
         ann.PublicServerSendMessage(fresh.OwnId(), "hello");
         fresh.PublicServerSendSessionMessage(0, "ready?");
         fresh.PublicServerUpdateClientInfo(ann.OwnId());
         fresh.PublicServerUpdateMySessionInfo();
         fresh.PublicServerUserExist("ann@lobby.test");
         fresh.PublicServerUpdateTopUsers(10);
         fresh.PublicServerForgotPassword("new@lobby.test");
         ann.PublicServerCloseSession();
         ann.KillClient(fresh.OwnId());
         ann.Terminate(0);
       }},
      // Refused logins (a wrong password, a banned account), then a
      // member joining with a wrong session password and leaving.
      {"refused.bin",
       [&](lobby::TLobbyServer& server, std::vector<std::unique_ptr<TXLan>>& lans) {
         TXLan& wrong = connect(server, lans);
         // Neither this login nor the banned one can be waited for with LoggedIn, which would not
         // become true.
         wrong.PublicServerLogin("ann@lobby.test", "wrong");
         TXLan& banned = connect(server, lans);
         banned.PublicServerLogin("cid@lobby.test", "pw-cid-3");
         TXLan& bob = logIn(server, lans, "bob@lobby.test", "pw-bob-2");
         TXLan& ann = logIn(server, lans, "ann@lobby.test", "pw-ann-1");
         bob.CreateGame("secret");
         test::Pump([&] { return ann.PublicServer()->SessionIndexOfClient(bob.OwnId()) >= 0; });
         // The password differs from the "secret" Bob's session was made with. The refusal gives
         // no condition to wait for, so the run is pumped for a while before Ann leaves.
         ann.JoinGame("guess", std::to_string(bob.OwnId()), false);
         test::PumpAWhile(2000);
         ann.Terminate(0);
       }},
  };
  for (const Conversation& conversation : conversations) {
    // Each conversation has a server of its own, so accounts registered and sessions made in one
    // don't reach the next. KeepReceived must be set before any client connects, or the first
    // bytes would be absent from Received.
    lobby::TLobbyServer server(fuzz::LobbyAccounts());
    server.KeepReceived = true;
    // Port 0 lets the system pick a free port, which connect reads back through Port. If the
    // server can't open, the conversation is skipped and a seed already in the corpus stays as it
    // was.
    if (!server.Open(platform::kIPv4Loopback, 0)) continue;
    std::vector<std::unique_ptr<TXLan>> lans;
    conversation.play(server, lans);
    // The last requests of a conversation are not waited for, so they are given time to reach the
    // server before Received is read.
    test::PumpAWhile(2000);
    std::map<uint64_t, char> clients;
    std::string steps;
    for (const lobby::TLobbyReceived& r : server.Received) {
      // emplace leaves a known connection's number alone and gives a new one the current size of
      // the map: 0 for the first heard, 1 for the second. The mask keeps the number in the step's
      // low two bits, so four clients can be told apart, and the high bit that means a disconnect
      // stays clear.
      const char client = clients.emplace(r.connection, char(clients.size() & 3)).first->second;
      steps += client;
      // The count goes low byte first, as the target reads it: 300 bytes are written as 2C 01. Two
      // bytes hold at most 65535, so a single received run must not be longer than that.
      steps += char(r.bytes.size() & 0xFF);
      steps += char(r.bytes.size() >> 8 & 0xFF);
      steps.append(r.bytes.begin(), r.bytes.end());
    }
    // The clients are closed only now, with the steps already built, so nothing sent while closing
    // gets into the seed.
    lans.clear();
    Put("lobbyrequests", conversation.name, steps);
  }
}

}  // namespace

// Loads the sample project and map once and writes the seeds from that one state. Seeds that need
// the map as loaded come first; the recording is reset after use, and the changes to the terrain
// come at the very end. Returns 2 for wrong arguments and 1 when the map does not load.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  // Must come before EnterGameFolder: a relative argument is meant from the folder the program was
  // started in.
  corpus = fs::absolute(argv[1]);
  fuzz::EnterGameFolder();
  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  // A failure ends the run before the first Put, so the existing corpus is left untouched.
  if (!project->LoadGameMapFile("data\\maps\\sample.map", "", false)) {
    std::fprintf(stderr, "fuzz_seeds: the sample map does not load\n");
    return 1;
  }
  TXMap& map = project->Map();
  TXPlayers& players = project->Players();
  auto& cameras = *dynamic_cast<TXCameraList*>(project->CameraList());

  // Game data.
  TXObjectItem* knight = project->Resource().Races().FindRace("Men")->FindObjectItem("Knight");
  // One seed for each property enabled on the Knight. After the part byte 1 comes the slot number,
  // which the target takes modulo PropertySlotCount, so a number below that comes back unchanged:
  // slot 3 gives knight3.bin, starting 01 03.
  for (int slot = 0; slot < PropertySlotCount; ++slot) {
    const TXBaseProperty* property = knight->GetProperties()->GetProperty(TXPropertySlot(slot));
    if (!property || !property->Enabled) continue;
    TMemoryStream stream;
    property->WriteToStream(&stream);
    Put("classdefinition", "knight" + std::to_string(slot) + ".bin",
        "\x01" + std::string(1, char(slot)) + Bytes(stream));
  }
  TXCollisionMask mask(3, 5);
  // Parts are counted from 0 in the order of the target's list, where the collision mask is the
  // third reader, hence 2.
  PutWritten("classdefinition", "mask", "\x02", [&](TStream& s) { mask.SaveToStream(&s); });
  PutWritten("seasonsets", "record", "\x01", [&](TStream& s) { map.SeasonSet->WriteToStream(&s); });
  TXAnimationController controller;
  // The record of a controller as constructed, with no animation set up; it is the third part of
  // its reader.
  PutWritten("animationcycles", "record", "\x02", [&](TStream& s) { controller.WriteToStream(&s); });

  // Terrain and world space.
  PutWritten("terraindata", "section", "\x01", [&](TStream& s) { map.GetTerrain()->SaveToStream(s); });
  PutWritten("decaltemplates", "section", "\x01", [&](TStream& s) { map.DecalManager().SaveToStream(&s); });

  // Environment.
  PutWritten("environmentsection", "sample", "", [&](TStream& s) { project->Environment()->WriteToStream(&s); });
  // Part 1 is the map's record, which the target reads over the settings it has loaded from the
  // sample's own file. The environment section above has a single reader, so it carries no part
  // byte.
  PutWritten("hdr", "record", "\x01", [&](TStream& s) { map.PHDRCollection().WriteToStream(s); });

  // Project and game state.
  PutWritten("resourceconfiguration", "section", "\x01", [&](TStream& s) { project->Resource().WriteMapSection(s); });
  PutWritten("camerapresets", "records", "\x01", [&](TStream& s) { cameras.SaveToStream(s); });
  PutWritten("camerarecord", "sample", std::string(1, '\0'), [&](TStream& s) { cameras.Camera()->SaveToStream(s); });
  PutWritten("camerarecord", "tracks", "\x01", [&](TStream& s) { map.CameraTrackList().SaveToStream(s); });
  // Two bytes stand before the section: the part, 0, and one more that is 0 here and 1 in the next
  // seed. The section written after them comes from the same map both times.
  PutWritten("mapsection", "sample", std::string(2, '\0'), [&](TStream& s) { map.WriteToStream(s); });
  PutWritten("mapsection", "merge", std::string(1, '\0') + "\x01", [&](TStream& s) { map.WriteToStream(s); });
  PutWritten("mapsection", "waterfields", "\x01", [&](TStream& s) { map.WaterFields().WriteToStream(s); });
  PutWritten("mapsection", "water", "\x02", [&](TStream& s) { map.WaterManager().WriteToStream(&s); });
  PutWritten("players", "sample", std::string(1, '\0'), [&](TStream& s) { players.WriteToStream(s); });
  PutWritten("armies", "sample", "", [&](TStream& s) { players.GetPlayerAt(0)->Armies().WriteToStream(s); });
  PutWritten("airegions", "sample", std::string(1, '\0'), [&](TStream& s) { map.AIRegionManager().WriteToStream(s); });
  PutWritten("scenarios", "sample", std::string(1, '\0'), [&](TStream& s) { players.ScenarioList().WriteToStream(s); });
  {
    // The presets' text form is the part 0 beside the binary records of part 1. SaveToNode fills a
    // section of a document, so the document is built first and then saved to a stream.
    TKRTParserEx document;
    cameras.SaveToNode(document.AddSection());
    TMemoryStream stream;
    document.SaveToStream(&stream);
    Put("camerapresets", "sample.txt", std::string(1, '\0') + Bytes(stream));
  }
  // The savers below write files by name, so their output goes to the profile folder and is read
  // back through the file layer. A seed is replaced only when its saver reports success.
  const std::string profile = project->UserProfile().ProfileFolder() + "\\";
  if (players.GetPlayerAt(0)->SaveToFile(profile + "player.ply"))
    Put("players", "file.ply", "\x01" + ReadFile(profile + "player.ply"));
  if (map.AIRegionManager().SaveToFile(profile + "regions.txt"))
    Put("airegions", "file.txt", "\x01" + ReadFile(profile + "regions.txt"));
  Put("profile", "sample.cfg", ReadFile(profile + "profile.cfg"));

  // Sound, map generation, recorded actions.
  if (auto* volumes = dynamic_cast<IXMapSectionPart*>(map.GetSoundVolumes()))
    PutWritten("soundvolumes", "sample", "", [&](TStream& s) { volumes->WriteMapPart(s); });
  {
    TXCastleCollection castles;
    // The types come from the sample's file, so that the written collection is not an empty one.
    castles.LoadTypesFromFile("data\\castles\\castletypes.cfg");
    PutWritten("castles", "types", "\x02", [&](TStream& s) { castles.WriteToStream(&s); });
  }
  {
    // The tracks of the sample map's first objects as a recording writes
    // them: a package's body, and a record section holding the package.
    auto& records = *dynamic_cast<TXRecordManager*>(project->RecordManager());
    // Recording has to be on before the loop, which fills the frame package read after it.
    records.SetRecordMode(2);
    records.RecordEnabled = true;
    const TPersistentObjectList& objects = project->SpacePartition()->UniqueGOList();
    // Stops after three objects that were really recorded: one for which RecordMovementMode gives
    // false does not count, and the loop goes on to the next.
    for (int32_t i = 0, recorded = 0; i < objects.Count() && recorded < 3; ++i)
      if (auto* object = dynamic_cast<TXGameObject*>(objects[i])) {
        object->MakeOwnTrackPoint();
        if (records.RecordMovementMode(object)) ++recorded;
      }
    const TXPackage& frame = records.FramePackage();
    // Copied out at once, because frame refers to the record manager's own package, and the body
    // is needed by three seeds.
    const std::string body(reinterpret_cast<const char*>(frame.Body()), size_t(frame.BodyLength()));
    Put("recordings", "tracks.bin", std::string(1, '\0') + body);
    PutLanSeeds(body);
    // A separate package with the same code and body is appended, so that the written section
    // holds a package of its own with the recorded tracks.
    auto package = std::make_shared<TXPackage>();
    package->Clear(frame.Code());
    package->WriteData(body.data(), int32_t(body.size()));
    records.AppendRecordPackage(package);
    PutWritten("recordings", "section", "\x01", [&](TStream& s) { records.WriteRecordSection(s); });
    // The same project is saved as a whole map further down, so the recording is ended and cleared
    // first.
    records.SetRecordMode(0);
    records.ResetRecording();
  }

  PutLobbyRequestSeeds();

  // The shell's files: the machine's description and the value store as
  // the program writes them; the map's GUI section naming the sample's
  // setup file.
  {
    app::TXHardwareInfo hardware(app::THardwareProbe{"/sys", false});
    const std::string file = profile + "hardware.info";
    if (hardware.WriteFile(file)) Put("hardwareinfo", "machine.info", ReadFile(file));
    platform::TValueStore store;
    const std::string values = (fs::temp_directory_path() / "fuzz_seeds_values.txt").string();
    // A file left by an earlier run would bring its values into the store, so it is removed before
    // opening as well as afterwards.
    fs::remove(values);
    // The seed is written only if the store opens and all three values are stored. The last has a
    // tab and a line end in its name, and its value is given the length 4 because it holds a zero
    // byte: without the length the string would stop after the a.
    if (store.Open(values) && store.WriteValue("/opt/game/engine", platform::TRegDataType::rdString, "RUNASADMIN") &&
        store.WriteValue("count", platform::TRegDataType::rdInteger, "7") &&
        store.WriteValue("line\tbreak\n", platform::TRegDataType::rdBinary, std::string("a\0b\\", 4))) {
      // The store is still open here, so this relies on the written values having already reached
      // the file.
      std::ifstream in(values, std::ios::binary);
      Put("configuration", "values.txt", "\x01" + std::string(std::istreambuf_iterator<char>(in), {}));
    }
    fs::remove(values);
    TXBaseControl root;
    // The setup file is only named, not loaded: the name is what the map section needs.
    root.SetupFileName = "data\\gui\\basecontrol.cfg";
    PutWritten("basecontrol", "map", "\x01", [&](TStream& s) { root.SaveToMapStream(s); });
  }

  // Inputs that found faults: a camera record whose target and eye lie
  // near 1e38 (its ground queries overflowed), alone and in the map; the
  // sample map with a cliff quarter and water, which the next map load
  // freed twice (the replay loads the map files one after another).
  TMemoryStream record;
  cameras.Camera()->SaveToStream(record);
  std::string far = Bytes(record);
  // Each value is finite, as a float reaches about 3.4e38, but the square of 1e38 does not fit and
  // becomes infinite.
  const float huge[6] = {1e38f, -1e38f, 1e38f, 1e38f, 1e38f, -1e38f};
  // Skips the leading byte and the CameraNameLength bytes of the name to reach the six floats, and
  // overwrites them in place, 24 bytes in all, so the record keeps its length.
  std::memcpy(far.data() + 1 + CameraNameLength, huge, sizeof huge);
  Put("camerarecord", "far.bin", std::string(1, '\0') + far);
  TMemoryStream whole;
  project->SaveGameMapToStream(&whole);
  std::string farMap = Bytes(whole);
  // The camera must not change between the two saves, since its record is looked for byte for
  // byte; if it were not found, replace would throw. Both records have the same length, so
  // everything after it in the map stays at its offset.
  farMap.replace(farMap.find(Bytes(record)), far.size(), far);
  Put("mapfile", "camera_far.map", farMap);
  TXTerrainData& data = *map.GetTerrain()->TerrainData();
  // The cell is a copy: changes take effect only through SetCliffCell. These edits alter the
  // loaded map, which is why they follow all the seeds taken from it unchanged.
  TXTerrainCliffCell cell = data.GetCliffCell(3, 4);
  cell.Levels = {1, 0, 0, 0};
  cell.Changed = 1;
  data.SetCliffCell(3, 4, cell);
  // The variable is reused for a second cell, apart from the first, that gets water and no raised
  // level.
  cell = data.GetCliffCell(10, 12);
  cell.WaterType = 0;
  cell.WaterLevel = 1;
  cell.Changed = 1;
  data.SetCliffCell(10, 12, cell);
  // The terrain is brought up to date after both cells are set and before the map is saved.
  map.GetTerrain()->UpdateTerrain();
  TMemoryStream cliffs;
  project->SaveGameMapToStream(&cliffs);
  Put("mapfile", "cliffs_and_water.map", Bytes(cliffs));
  return 0;
}
