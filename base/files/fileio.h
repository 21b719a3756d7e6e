// File access for the whole engine.
//
// Every file is opened through CreateFileStream / FileStreamExists: for
// reading, a loose file on disk wins, else the mounted pack archives are
// searched from the last mounted to the first; writing always goes to disk
// and makes missing folders. Failures give nothing and a log line, never an
// exception. Names may be written Windows-style ("data\Models\x.md2").
//
// Sections:
//   CreateFileStream and friends
//   TKRTApplicationFileIO  (the engine-wide file system, owns the archives)
//   TKRTMemoryStream, TKRTSaveMemoryStream, TKRTProgressStream
//   TDataFile              (base of file-backed objects)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine {

class TKRTPakCollection;

// ---------------------------------------------------------------------------
// CreateFileStream and friends

// A read mode: the low two bits of the mode word are 0. Only read modes
// search the archives.
constexpr bool IsReadMode(uint16_t mode) { return (mode & 3) == 0; }
// A write mode: bit 0 set (fmOpenWrite and fmCreate). fmOpenReadWrite is
// neither: it goes to disk only, makes no folders and is never buffered.
constexpr bool IsWriteMode(uint16_t mode) { return (mode & 1) != 0; }

// Opens fileName: see the header comment. buffered gives a stream that
// holds the whole file (reads) or collects writes in memory. Gives nothing
// and logs "CreateFileStream : " + fileName on any failure. A name below the
// save folder whose links lead out of it is refused before any folder is
// made, and a write never follows a link in the file's own place.
std::unique_ptr<TStream> CreateFileStream(const std::string& fileName, uint16_t mode = fmOpenRead | fmShareDenyWrite,
                                          bool buffered = false);
// True when fileName can be read from disk or an archive. Every false
// answer for a non-empty name logs "FileStreamExists : " + fileName.
bool FileStreamExists(const std::string& fileName);
// True when the disk file can be opened for reading. Remembers the last name
// found (ignoring case) and answers true for it without touching the disk.
bool DiskFileExists(const std::string& fileName);
// Forgets the last name DiskFileExists found.
void ClearDiskFileCache();
// Creates folder and every missing parent; false when one cannot be made.
bool EnsureDirectoryPath(const std::string& folder);
// count zero bytes (count div 4 writes of 4 bytes, then the rest).
void StreamWriteZeros(TStream& stream, int64_t count);
// Fills list with the file names (no folder) of the disk files matching
// mask, then of the matching archive entries not listed yet. Gives the count.
int FindDataFiles(const std::string& mask, TStringList& list);
// Adds folder + name of every ".pak" file in folder (and in its subfolders
// when recursive).
void CollectPakFiles(const std::string& folder, TStringList& list, bool recursive);

// File-name parts; both '\' and '/' separate folders.
std::string ExtractFileName(const std::string& fileName);
// The folder part with its trailing delimiter ('' when there is none).
std::string ExtractFilePath(const std::string& fileName);
// From the last '.' of the name part on ('' when there is none).
std::string ExtractFileExt(const std::string& fileName);
// True for a name taken relative to a folder that cannot leave it: not
// empty, no leading '\' or '/', no drive (a ':' as second character), no
// ".." part and no NUL byte.
bool IsRelativeInsideName(std::string_view name);
// True for a bare file name, as scripts give for saved games and replays:
// IsRelativeInsideName, no '\', '/' or ':' at all, and not made only of
// blanks.
bool IsPlainFileName(std::string_view name);
// The name of a data file that another data file names (a part file, a
// table, a list of lights): name itself when it is relative and cannot climb
// out of the game's data tree; "" for an absolute name, a drive name, a ".."
// part or a NUL byte, with an error line naming the referring file.
std::string DataTreeFileName(const std::string& name, const std::string& referrer);
// True when name matches a Windows-style file mask (* and ?), ignoring ASCII
// case; "*.*" matches every name.
bool MatchesMask(const std::string& name, const std::string& mask);

// ---------------------------------------------------------------------------
// TKRTApplicationFileIO

// The engine-wide file system: owns the mounted pack archives. The newest
// instance becomes the global one that CreateFileStream consults;
// destroying the global instance clears the reference.
class TKRTApplicationFileIO : public TComponent {
 public:
  ENGINE_CLASS(TKRTApplicationFileIO)
  explicit TKRTApplicationFileIO(TComponent* owner = nullptr);
  ~TKRTApplicationFileIO() override;

  TKRTPakCollection& PakCollection() { return *pakCollection_; }

  // An archive entry stream for a read mode, nothing otherwise (and nothing
  // when the file exists on disk).
  std::unique_ptr<TStream> OpenPakStream(const std::string& fileName, uint16_t mode, bool buffered);
  bool FileExistsAnywhere(const std::string& fileName);
  // Mounts every name in list order. A file that is not an archive is
  // logged and skipped.
  void MountPakList(const TStringList& list);
  // Mounts the folder's archives in ascending order of their names; the one
  // sorting last wins lookups.
  void MountPakFolder(const std::string& folder, bool recursive);
  void ListPakFiles(const std::string& mask, TStringList& list);

 private:
  std::unique_ptr<TKRTPakCollection> pakCollection_;  // owned
};

// The global file system, or nullptr.
TKRTApplicationFileIO* ApplicationFileIO();

// ---------------------------------------------------------------------------
// Streams

// A memory stream that grows by a quarter (+16 below 64 bytes, +4 below 8).
// Bound to a file, it loads the file at creation (read modes) or saves its
// whole content when destroyed (write modes).
class TKRTMemoryStream : public TMemoryStream {
 public:
  ENGINE_CLASS(TKRTMemoryStream)
  TKRTMemoryStream() = default;
  // Raises the file's open error when a read-mode file cannot be loaded.
  TKRTMemoryStream(const std::string& fileName, uint16_t mode);
  ~TKRTMemoryStream() override;
  int32_t Write(const void* buffer, int32_t count) override;
  const std::string& FileName() const { return fileName_; }
  uint16_t Mode() const { return mode_; }

 protected:
  int64_t Realloc(int64_t newCapacity) override { return newCapacity; }

 private:
  std::string fileName_;
  uint16_t mode_ = 0;
};

// The write buffer of TKRTSaveMemoryStream.
constexpr int64_t InitialWriteBufferSize = 1 << 20;

// A buffered file stream. Write modes collect writes in memory and pass
// them to the file when the buffer is full and when destroyed (front to back
// only; Position and Size describe the buffer since the last flush). Other
// modes load the whole file.
class TKRTSaveMemoryStream : public TMemoryStream {
 public:
  ENGINE_CLASS(TKRTSaveMemoryStream)
  TKRTSaveMemoryStream(const std::string& fileName, uint16_t mode, int64_t bufferSize = InitialWriteBufferSize);
  ~TKRTSaveMemoryStream() override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Writes the buffered bytes to the file now.
  void Flush();
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  uint16_t mode_;
  std::unique_ptr<TFileStream> file_;  // owned; write modes only
  int64_t buffered_ = 0;
};

// Wraps a stream (owned) and calls OnProgress as reads and writes pass
// through it: once every kProgressBytes moved, and after a read that comes
// short (the end of the stream), so a load's last percent is always told.
// Small reads between two events cost no call: the wrapper's read run is
// the inner stream's, cut short a byte before the next event, so that the
// read that reaches an event's byte still calls Read and tells it where it
// did without the run.
class TKRTProgressStream : public TStream {
 public:
  ENGINE_CLASS(TKRTProgressStream)
  using TProgressEvent = std::function<void(TObject* sender)>;
  static constexpr int64_t kProgressBytes = 64 * 1024;
  TKRTProgressStream(std::unique_ptr<TStream> inner, TProgressEvent event);
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return inner_->Size(); }
  // 100 / size x position, rounded half to even; 0 for an empty stream.
  int ProgressPercent();
  // The wrapped stream, at the wrapper's position. Used directly, it moves
  // under the wrapper: the wrapper is to be read again only after a Seek.
  TStream& Inner();
  TProgressEvent OnProgress;

 private:
  void Moved(int32_t count, bool shortRead);
  // Counts what ReadBuffer took from the read run as read by the inner
  // stream, and drops the run.
  void Settle();
  // The inner stream's read run, up to a byte before the next event.
  void Publish();

  std::unique_ptr<TStream> inner_;
  int64_t sinceEvent_ = 0;             // bytes read or written since the last event
  const uint8_t* runStart_ = nullptr;  // where the read run began in the inner stream's
};

// ---------------------------------------------------------------------------
// TDataFile

// Access a file class supports: bit 0 read, bit 1 write.
constexpr uint32_t dfcRead = 1;
constexpr uint32_t dfcWrite = 2;

// Base of file-backed objects (model files, sound files): reads and writes
// itself through CreateFileStream.
class TDataFile : public TPersistent {
 public:
  ENGINE_CLASS(TDataFile)
  explicit TDataFile(TPersistent* owner) : owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

  virtual uint32_t SupportedAccess() const { return dfcRead; }
  // A new instance of the same class.
  virtual std::unique_ptr<TDataFile> CreateSameKind(TPersistent* owner) const = 0;
  // Open fileName and read / write it through the stream operations. False,
  // with the object unchanged, when the file cannot be opened.
  virtual bool ReadFile(const std::string& fileName);
  virtual bool WriteFile(const std::string& fileName);
  virtual void ReadStream(TStream& stream) = 0;
  // Reads further data into an object already loaded; only some formats
  // have it (the base raises).
  virtual void ReadSecondaryStream(TStream& stream);
  // The base reports through the assertion handler that the class cannot
  // write, and writes nothing.
  virtual void WriteStream(TStream& stream);

  // The file-name part of the last file read or written.
  std::string ResourceName;

 private:
  TPersistent* owner_;  // only pointed to from here
};

}  // namespace engine
