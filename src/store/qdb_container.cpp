/*
 * Converts a mailbox between its container file and its two working files. Reading checks the
 * magic, the optional password block and both section lengths, then copies the sections out,
 * deciphered when the file is protected. Writing builds a new container beside the target from
 * data segments and the index working file. It syncs that file and renames it over the target.
 * Plain bytes go through the kernel where it can copy them; otherwise, and always when ciphering,
 * they go through a chunked buffer.
 */
#include "store/qdb_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file_system.h"
#include "store/qdb_errors.h"

namespace qm {

namespace {

constexpr char kFileMagic[4] = {'Q', 'D', 'B', 0};
constexpr char kPasswordMagic[4] = {'Q', 'P', 'W', 0};
constexpr char kIndexMagic[4] = {'Q', 'I', 'X', 0};

// Little-endian, matching GetInt32: 0x00000105 is stored as 05 01 00 00.
void PutInt32(char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(u >> (8 * i));
}

int32_t GetInt32(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<uint8_t>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

[[noreturn]] void NotValid(const std::string& path) {
  throw EQDBFileError(FormatQdbMessage(qdb_msg::kNotValid, path));
}

// Plain bytes of one segment are copied inside the kernel; false, with
// nothing copied, when it cannot copy between these two files: another file
// system (a working file in a memory /tmp), or no descriptors.
bool CopySegmentInKernel(const QdbSegment& seg, StoreFile& out, int64_t to, const std::string& in_name,
                         const std::string& out_name) {
  // Without a descriptor on both files the kernel call has nothing to work on, so the caller
  // copies through a buffer instead.
  if (out.Descriptor() < 0 || seg.file->Descriptor() < 0) return false;
  off64_t src = seg.from;
  int64_t left = seg.length;
  int64_t dst = to;
  while (left > 0) {
    // The call advances src itself; the destination position is kept in dst and handed over as a
    // fresh copy each round.
    off64_t d = dst;
    ssize_t r = ::copy_file_range(seg.file->Descriptor(), &src, out.Descriptor(), &d, static_cast<size_t>(left), 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      // These errors mean the kernel cannot copy between these files. They lead to the buffered
      // fallback only while nothing has been copied; after a partial copy they are thrown like any
      // other error.
      if ((errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) && dst == to) return false;
      throw QdbFileErrorFromErrno(errno, out_name);
    }
    if (r == 0) NotValid(in_name);  // the source ended early
    left -= r;
    dst += r;
  }
  return true;
}

// Copies the segments in order to out@to through a buffer, in cipher-sized
// chunks, applying the keystream to each chunk of the section when a key is
// given.
void CopyThroughBuffer(const std::vector<QdbSegment>& segs, StoreFile& out, int64_t to, const QdbKey* key,
                       const std::string& in_name, const std::string& out_name) {
  int64_t n = 0;
  for (const auto& s : segs) n += s.length;
  // One chunk, or the whole section when it is shorter; an empty section still gets a one-byte
  // buffer.
  std::vector<char> buf(static_cast<size_t>(n < int64_t(kQdbCipherChunk) ? (n > 0 ? n : 1) : kQdbCipherChunk));
  size_t seg = 0;
  int64_t in_seg = 0;
  int64_t done = 0;
  while (done < n) {
    // Each round fills one chunk of kQdbCipherChunk bytes (the last may be shorter) from as many
    // segments as it spans. It then applies the keystream when ciphering and writes the chunk at
    // the same offset from `to`.
    size_t len = static_cast<size_t>(n - done < int64_t(kQdbCipherChunk) ? n - done : kQdbCipherChunk);
    size_t filled = 0;
    while (filled < len) {
      // Skips segments that are exhausted or empty. Because bytes of the chunk remain to be
      // filled, a later segment still holds some, so seg stays in range.
      while (segs[seg].length - in_seg == 0) {
        ++seg;
        in_seg = 0;
      }
      size_t take = static_cast<size_t>(std::min<int64_t>(segs[seg].length - in_seg, int64_t(len - filled)));
      // errno is cleared first. If it is still 0 after a failed read, the source ended early and
      // is reported as not valid rather than as an I/O error.
      errno = 0;
      if (!segs[seg].file->ReadAt(segs[seg].from + in_seg, buf.data() + filled, take)) {
        if (errno == 0) NotValid(in_name);
        throw QdbFileErrorFromErrno(errno, in_name);
      }
      filled += take;
      in_seg += static_cast<int64_t>(take);
    }
    if (key) ApplyKeystream(buf.data(), len, *key);
    if (!out.WriteAt(to + done, buf.data(), len)) throw QdbFileErrorFromErrno(errno, out_name);
    done += static_cast<int64_t>(len);
  }
}

// Copies the segments in order to out@to; plain bytes inside the kernel where
// it can, segment by segment, since the segments may lie on different file
// systems.
void CopySection(const std::vector<QdbSegment>& segs, StoreFile& out, int64_t to, const QdbKey* key,
                 const std::string& in_name, const std::string& out_name) {
  // Ciphering needs the bytes in memory, so a key always takes the buffered path.
  if (key) {
    CopyThroughBuffer(segs, out, to, key, in_name, out_name);
    return;
  }
  for (const QdbSegment& seg : segs) {
    // Each segment falls back on its own, so one segment on another file system does not stop
    // kernel copies of the rest.
    if (!CopySegmentInKernel(seg, out, to, in_name, out_name))
      CopyThroughBuffer({seg}, out, to, nullptr, in_name, out_name);
    to += seg.length;
  }
}

// A single run of one file, copied as a one-segment section.
void CopySection(StoreFile& in, int64_t from, StoreFile& out, int64_t to, int64_t n, const QdbKey* key,
                 const std::string& in_name, const std::string& out_name) {
  CopySection(std::vector<QdbSegment>{{&in, from, n}}, out, to, key, in_name, out_name);
}

}  // namespace

std::string EmptyQdbContainer() {
  // Layout: file magic at 0, data length 0 at 4, index magic at 8, index length at 12, and five
  // zero index bytes from 16, 21 bytes in all.
  std::string s(21, '\0');
  std::memcpy(&s[0], kFileMagic, 4);
  std::memcpy(&s[8], kIndexMagic, 4);
  s[12] = 5;  // index length; the section is the count 0 and one spare byte
  return s;
}

void QdbFd::Reset(int fd) {
  // Closes the descriptor held before taking the new one; Reset() with no argument just closes.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool QdbReadAt(int fd, int64_t offset, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    // pread may move fewer bytes than asked, so the loop continues from where it stopped; EINTR
    // repeats the same call.
    ssize_t r = ::pread(fd, p, n, offset);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) {
      // errno 0 marks a premature end of file, as distinct from an I/O error.
      errno = 0;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

bool QdbWriteAt(int fd, int64_t offset, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return true;
}

bool IsProtectedQdbFile(StoreFileSystem& fs, const std::string& path) {
  std::unique_ptr<StoreFile> in = fs.OpenForReading(path);
  char head[8];
  // Protected means the file magic followed directly by the password magic; any open or read
  // failure yields false.
  return in && in->ReadAt(0, head, 8) && std::memcmp(head, kFileMagic, 4) == 0 &&
         std::memcmp(head + 4, kPasswordMagic, 4) == 0;
}

QdbSections ReadQdbContainer(StoreFile& in, const std::string& path, std::string& password,
                             const QdbPasswordSource& ask, StoreFile& data, StoreFile* index,
                             bool leave_plain_data) {
  const int64_t size = in.Size();
  if (size < 0) throw QdbFileErrorFromErrno(errno, path);
  char head[4];
  if (size < 4 || !in.ReadAt(0, head, 4) || std::memcmp(head, kFileMagic, 4) != 0) NotValid(path);
  int64_t pos = 4;
  std::optional<QdbKey> key;
  // Without the password magic, pos stays at 4 and the data length is read there.
  if (size >= pos + 4 && in.ReadAt(pos, head, 4) && std::memcmp(head, kPasswordMagic, 4) == 0) {
    char check[20];
    if (size < pos + 24 || !in.ReadAt(pos + 4, check, 20)) NotValid(path);
    pos += 24;
    // The password is asked for only when none was given. A rejected one is cleared before the
    // throw, so `password` never holds it afterwards.
    if (password.empty() && ask) password = ask();
    Sha1Digest want = PasswordCheckValue(password);
    if (std::memcmp(want.data(), check, 20) != 0) {
      password.clear();
      throw EQDBInvalidPW(qdb_msg::kInvalidPW);
    }
    key = PasswordKey(password);
  }
  // A length that is negative or runs past the end of the file is refused
  // before anything is copied.
  auto read_length = [&](int64_t at) {
    char b[4];
    if (size < at + 4 || !in.ReadAt(at, b, 4)) NotValid(path);
    int32_t v = GetInt32(b);
    // Computed in 64 bits, so a large value cannot wrap. Example: in a 100-byte file with at = 4,
    // lengths 0 to 92 pass.
    if (v < 0 || at + 4 + v > size) NotValid(path);
    return static_cast<int64_t>(v);
  };
  QdbSections s;
  s.data_length = read_length(pos);
  const int64_t data_at = pos + 4;
  pos = data_at + s.data_length;
  // The index magic must sit right after the data section; the index length follows it at pos + 4,
  // and the index bytes start at pos + 8.
  if (size < pos + 4 || !in.ReadAt(pos, head, 4) || std::memcmp(head, kIndexMagic, 4) != 0) NotValid(path);
  s.index_length = read_length(pos + 4);
  const int64_t index_at = pos + 8;
  s.data_at = data_at;
  // Protected data must be copied to be deciphered, so only unprotected data is ever left in
  // place.
  s.data_copied = key.has_value() || !leave_plain_data;
  if (s.data_copied)
    CopySection(in, data_at, data, 0, s.data_length, key ? &*key : nullptr, path, "data working file");
  if (index) {
    CopySection(in, index_at, *index, 0, s.index_length, key ? &*key : nullptr, path, "index working file");
    // Cut after the copy, so bytes the working file held beyond the new section do not remain.
    if (!index->Truncate(s.index_length)) throw QdbFileErrorFromErrno(errno, path);
  } else {
    s.index.resize(static_cast<size_t>(s.index_length));
    if (!in.ReadAt(index_at, s.index.data(), s.index.size())) NotValid(path);
    if (key) ApplyKeystreamToSection(s.index.data(), s.index.size(), *key);
  }
  if (!data.Truncate(s.data_length)) throw QdbFileErrorFromErrno(errno, path);
  return s;
}

std::string UnfinishedCopyPrefix(const std::string& target) { return ".QDD" + ExtractFileName(target) + "."; }

int64_t WriteQdbContainer(StoreFileSystem& fs, const std::string& target, const std::vector<QdbSegment>& data,
                          StoreFile& index, int64_t index_length, const std::string& password,
                          const std::function<void(StoreFile& file)>& before_rename) {
  int64_t data_length = 0;
  for (const auto& seg : data) data_length += seg.length;
  // Both lengths are stored as signed 32-bit values, so larger sections cannot be written.
  if (data_length > INT32_MAX || index_length > INT32_MAX)
    throw EQDBFileError(FormatQdbMessage(qdb_msg::kCannotExtend, target));
  std::string dir = ExtractFilePath(target);
  // A bare file name means the current directory, where the rename target lies as well.
  if (dir.empty()) dir = "./";
  std::string tmp;
  std::unique_ptr<StoreFile> out = fs.CreateUnique(dir, UnfinishedCopyPrefix(target), tmp);
  if (!out) throw QdbFileErrorFromErrno(errno, target);
  int64_t data_at = 0;
  try {
    // A new mailbox keeps the temporary file's 0600.
    fs.CopyMode(target, *out);
    std::string head(kFileMagic, 4);
    std::optional<QdbKey> key;
    if (!password.empty()) {
      head.append(kPasswordMagic, 4);
      Sha1Digest check = PasswordCheckValue(password);
      head.append(reinterpret_cast<const char*>(check.data()), 20);
      key = PasswordKey(password);
    }
    char len[4];
    // The data length comes before the data in the header, which is why it is summed from the
    // segments first.
    PutInt32(len, static_cast<int32_t>(data_length));
    head.append(len, 4);
    int64_t pos = 0;
    if (!out->WriteAt(pos, head.data(), head.size())) throw QdbFileErrorFromErrno(errno, target);
    pos += static_cast<int64_t>(head.size());
    data_at = pos;
    CopySection(data, *out, pos, key ? &*key : nullptr, "data working file", target);
    pos += data_length;
    char mid[8];
    std::memcpy(mid, kIndexMagic, 4);
    PutInt32(mid + 4, static_cast<int32_t>(index_length));
    if (!out->WriteAt(pos, mid, 8)) throw QdbFileErrorFromErrno(errno, target);
    pos += 8;
    CopySection(index, 0, *out, pos, index_length, key ? &*key : nullptr, "index working file", target);
    // Synced before the rename, so the target's name never points at a file whose bytes are not
    // yet on disk.
    if (!out->Sync()) throw QdbFileErrorFromErrno(errno, target);
    if (before_rename) before_rename(*out);
    out.reset();
    if (!fs.Rename(tmp, target)) throw QdbFileErrorFromErrno(errno, target);
  } catch (...) {
    out.reset();
    fs.Remove(tmp);
    throw;
  }
  // Syncing the directory makes the rename itself durable.
  fs.SyncDirectory(dir);
  return data_at;
}

}  // namespace qm
