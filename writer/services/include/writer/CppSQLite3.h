// The write log's small wrapper over SQLite's C interface: a connection, the rows of a query,
// and the one exception every failure is thrown as. The exceptions stay inside the write-log
// code, which catches them in each of its operations.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// The wrapper's own failures; SQLite's result codes for everything else.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
 public:
  // The message reads "<code name>[<code>]: <text>".
  CppSQLite3Exception(int code, const char* text);

  int ErrorCode() const { return code_; }
  const char* ErrorMessage() const { return message_.c_str(); }

 private:
  int code_;
  std::string message_;
};

class CppSQLite3Query {
 public:
  // Positioned on the first row, or at the end when there is none.
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool end);
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query&&) = delete;
  ~CppSQLite3Query();

  bool Eof() const { return end_; }
  void NextRow();
  int NumFields() const { return columns_; }
  // The column's text of the current row; null for a NULL value.
  const char* FieldValue(int field) const;
  int FieldDataType(int field) const;
  void Finalize();

 private:
  void CheckField(int field) const;

  sqlite3* db_;
  sqlite3_stmt* statement_;
  bool end_;
  int columns_;
};

class CppSQLite3DB {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 60000;

  CppSQLite3DB() = default;
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  // Opens or creates the file; a symbolic link as the file is refused.
  void Open(const char* path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  // How long a statement waits for a lock held by another connection.
  void SetBusyTimeout(int milliseconds);

  // Runs the statements; the rows the last one changed.
  int ExecDML(const char* sql);
  // Runs one statement whose "?" parameters take the texts in order; the rows it changed.
  int ExecBound(const char* sql, std::initializer_list<std::string_view> texts);
  CppSQLite3Query ExecQuery(const char* sql);
  // The first column of the first row as an integer (NULL gives 0).
  int ExecScalar(const char* sql);

 private:
  void CheckDB() const;
  sqlite3_stmt* Compile(const char* sql);

  sqlite3* db_ = nullptr;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

}  // namespace velmora
