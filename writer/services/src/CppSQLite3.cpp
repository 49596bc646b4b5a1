/*
 * Runs SQL through SQLite's C interface and turns its result codes into exceptions. Compile
 * prepares a statement; ExecBound finalizes it before returning, while ExecQuery hands it to a
 * CppSQLite3Query already standing on its first row. Callers read fields until Eof, moving on with
 * NextRow. A query keeps its connection's raw handle, so it has to be finalized before Close can
 * succeed.
 */
#include "writer/CppSQLite3.h"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#include "common/TextHelpers.h"

namespace velmora {

namespace {

// Knows primary codes only; the exception's constructor strips an extended code down to its
// primary one first.
const char* CodeName(int code) {
  switch (code) {
    case SQLITE_OK:
      return "SQLITE_OK";
    case SQLITE_ERROR:
      return "SQLITE_ERROR";
    case SQLITE_INTERNAL:
      return "SQLITE_INTERNAL";
    case SQLITE_PERM:
      return "SQLITE_PERM";
    case SQLITE_ABORT:
      return "SQLITE_ABORT";
    case SQLITE_BUSY:
      return "SQLITE_BUSY";
    case SQLITE_LOCKED:
      return "SQLITE_LOCKED";
    case SQLITE_NOMEM:
      return "SQLITE_NOMEM";
    case SQLITE_READONLY:
      return "SQLITE_READONLY";
    case SQLITE_INTERRUPT:
      return "SQLITE_INTERRUPT";
    case SQLITE_IOERR:
      return "SQLITE_IOERR";
    case SQLITE_CORRUPT:
      return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND:
      return "SQLITE_NOTFOUND";
    case SQLITE_FULL:
      return "SQLITE_FULL";
    case SQLITE_CANTOPEN:
      return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL:
      return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY:
      return "SQLITE_EMPTY";
    case SQLITE_SCHEMA:
      return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG:
      return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT:
      return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH:
      return "SQLITE_MISMATCH";
    case SQLITE_MISUSE:
      return "SQLITE_MISUSE";
    case SQLITE_NOLFS:
      return "SQLITE_NOLFS";
    case SQLITE_AUTH:
      return "SQLITE_AUTH";
    case SQLITE_FORMAT:
      return "SQLITE_FORMAT";
    case SQLITE_RANGE:
      return "SQLITE_RANGE";
    case SQLITE_NOTADB:
      return "SQLITE_NOTADB";
    case SQLITE_ROW:
      return "SQLITE_ROW";
    case SQLITE_DONE:
      return "SQLITE_DONE";
    case CPPSQLITE_ERROR:
      return "CPPSQLITE_ERROR";
    default:
      return "UNKNOWN_ERROR";
  }
}

// Finalizes a compiled statement when binding or stepping throws before anyone else owns it.
struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Steps a statement once: true on a row, false when done.
bool Step(sqlite3* db, sqlite3_stmt* statement) {
  const int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  throw CppSQLite3Exception(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

}  // namespace

// An extended code carries its primary code in the low byte: 2067 & 0xFF is 19, so the message
// starts "SQLITE_CONSTRAINT[2067]". CPPSQLITE_ERROR is exempt because 1000 & 0xFF would give 232,
// which has no name.
CppSQLite3Exception::CppSQLite3Exception(int code, const char* text)
    : code_(code),
      message_(FormatText("%s[%d]: %s", CodeName(code == CPPSQLITE_ERROR ? code : code & 0xFF), code,
                          text != nullptr ? text : "")) {}

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool end)
    : db_(db), statement_(statement), end_(end), columns_(sqlite3_column_count(statement)) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_), statement_(other.statement_), end_(other.end_), columns_(other.columns_) {
  // Leaves one owner, so the statement is finalized once; finalizing null does nothing.
  other.statement_ = nullptr;
}

CppSQLite3Query::~CppSQLite3Query() { sqlite3_finalize(statement_); }

// Stop calling once Eof is true: SQLite resets a finished statement and would run the query again
// from its start.
void CppSQLite3Query::NextRow() {
  if (statement_ == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  try {
    end_ = !Step(db_, statement_);
  } catch (const CppSQLite3Exception&) {
    // After a failed step the query counts as ended, and further reads throw instead of touching
    // the statement.
    Finalize();
    throw;
  }
}

void CppSQLite3Query::CheckField(int field) const {
  if (statement_ == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  if (field < 0 || field >= columns_)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

// SQLite owns the text; it is valid only until the next NextRow or Finalize, so copy what must
// last longer.
const char* CppSQLite3Query::FieldValue(int field) const {
  CheckField(field);
  return reinterpret_cast<const char*>(sqlite3_column_text(statement_, field));
}

// Ask before FieldValue: reading a number as text converts it, and SQLite leaves the type
// undefined after a conversion.
int CppSQLite3Query::FieldDataType(int field) const {
  CheckField(field);
  return sqlite3_column_type(statement_, field);
}

void CppSQLite3Query::Finalize() {
  if (statement_ == nullptr) return;
  sqlite3_stmt* statement = statement_;
  // Cleared first, so a second call or the destructor finds nothing left to finalize.
  statement_ = nullptr;
  end_ = true;
  // The step error the statement last met comes back here again; it was reported already.
  sqlite3_finalize(statement);
}

// Unlike sqlite3_close, this form accepts unfinished statements and delays the release until they
// are finalized, so the destructor needs no error path.
CppSQLite3DB::~CppSQLite3DB() { sqlite3_close_v2(db_); }

void CppSQLite3DB::Open(const char* path) {
  Close();
  sqlite3* db = nullptr;
  const int result =
      sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (result != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to that handle,
    // so it is copied into the exception before the close; without a handle the text comes from
    // the code alone.
    const CppSQLite3Exception failure(result, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    sqlite3_close(db);
    throw failure;
  }
  db_ = db;
  // The timeout belongs to a connection, so each newly opened one must be given it again.
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void CppSQLite3DB::Close() {
  if (db_ == nullptr) return;
  // SQLite refuses to close while a statement is unfinalized. The handle is kept then, so Close
  // can be repeated after the queries end.
  if (sqlite3_close(db_) != SQLITE_OK) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
  db_ = nullptr;
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds) {
  busyTimeoutMs_ = milliseconds;
  if (db_ != nullptr) sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void CppSQLite3DB::CheckDB() const {
  if (db_ == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

// Compiles only the first statement in the text; the caller must finalize the result.
sqlite3_stmt* CppSQLite3DB::Compile(const char* sql) {
  CheckDB();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw CppSQLite3Exception(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
  }
  return statement;
}

// Statements run in order up to the first failure; the earlier ones stay in effect unless a
// transaction surrounds them.
int CppSQLite3DB::ExecDML(const char* sql) {
  CheckDB();
  char* error = nullptr;
  const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (result != SQLITE_OK) {
    // Copies the text before sqlite3_free releases it.
    const CppSQLite3Exception failure(sqlite3_extended_errcode(db_), error);
    sqlite3_free(error);
    throw failure;
  }
  // SQLite updates this count only for INSERT, UPDATE and DELETE; after a CREATE it still shows an
  // earlier statement's count.
  return sqlite3_changes(db_);
}

int CppSQLite3DB::ExecBound(const char* sql, std::initializer_list<std::string_view> texts) {
  const Statement statement(Compile(sql));
  int index = 0;
  for (std::string_view text : texts) {
    // Parameters count from 1, hence the increment first. SQLITE_TRANSIENT makes SQLite copy the
    // text. One text too many fails with SQLITE_RANGE; a parameter without a text stays NULL.
    if (sqlite3_bind_text(statement.get(), ++index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      throw CppSQLite3Exception(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    }
  }
  Step(db_, statement.get());
  return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::ExecQuery(const char* sql) {
  Statement statement(Compile(sql));
  // Steps before releasing ownership, so a failure here still finalizes the statement.
  const bool end = !Step(db_, statement.get());
  return CppSQLite3Query(db_, statement.release(), end);
}

int CppSQLite3DB::ExecScalar(const char* sql) {
  const CppSQLite3Query query = ExecQuery(sql);
  // No row at all is an error, unlike a NULL in the first row.
  if (query.Eof() || query.NumFields() < 1)
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  const char* value = query.FieldValue(0);
  // Reads leading digits only: "12abc" gives 12 and "abc" gives 0.
  return value == nullptr ? 0 : static_cast<int>(std::strtol(value, nullptr, 10));
}

}  // namespace velmora
