// Tests of SQL access: statement scanning and dates, then the same behaviour on SQLite and, when
// PAG_TEST_PG_URL names a server, on PostgreSQL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/sql.h"
#include "platform/sql_backends.h"
#include "sqlbackendtest.h"

namespace platform {

namespace {

using sqltest::SqlBackendTest;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The company query's generic text, line by line as the screen carries it.
const char* const kCompanyQuery = "SELECT\n"
                                  "   CDEMPRESA,\n"
                                  "   NMEMPRESA,\n"
                                  "   CDCENTCUST\n"
                                  "FROM\n"
                                  "  EMPRESA,\n"
                                  "  PARAM(:P_CDEMPRESA) P_CDEMPRESA\n"
                                  "WHERE\n"
                                  "   CDEMPRESA = NVLSTR(P_CDEMPRESA.PARAM, CDEMPRESA)\n"
                                  "ORDER BY\n"
                                  "   CDEMPRESA";

std::string LowerText(const std::string& text) {
    return LowerCase(text);
}

// ---- Statement scanning --------------------------------------------------------------------

TEST(SqlScanning, NamedParamsBecomeNumberedOnceEachIgnoringCase) {
    const auto numbered =
        sqlimpl::NumberParams("SELECT * FROM T WHERE A = :p_a OR B = :P_B OR C = :P_A");
    EXPECT_EQ(numbered.text, "SELECT * FROM T WHERE A = $1 OR B = $2 OR C = $1");
    EXPECT_EQ(numbered.names, (std::vector<std::string>{"P_A", "P_B"}));
}

TEST(SqlScanning, ColonsInLiteralsCommentsIdentifiersAndCastsAreNotParams) {
    const char* sql = "SELECT ':X', E'\\':Y', $$ :Z $$, $t$ :W $t$, \":Q\", A::text -- :C\n"
                      "/* :D /* nested :E */ :F */ FROM T WHERE B = :REAL";
    const auto numbered = sqlimpl::NumberParams(sql);
    EXPECT_EQ(numbered.names, std::vector<std::string>{"REAL"});
    EXPECT_THAT(numbered.text, HasSubstr("A::text"));
    EXPECT_THAT(numbered.text, HasSubstr("B = $1"));
}

TEST(SqlScanning, OnlyAFinalForUpdateIsStripped) {
    EXPECT_EQ(sqlimpl::StripTrailingForUpdate("SELECT A FROM T WHERE K = 1 for  update ;\n"),
              "SELECT A FROM T WHERE K = 1 ");
    EXPECT_EQ(sqlimpl::StripTrailingForUpdate("SELECT 'FOR UPDATE' FROM T"),
              "SELECT 'FOR UPDATE' FROM T");
    EXPECT_EQ(sqlimpl::StripTrailingForUpdate("SELECT A FROM T -- FOR UPDATE"),
              "SELECT A FROM T -- FOR UPDATE");
    EXPECT_EQ(
        sqlimpl::StripTrailingForUpdate("SELECT A FROM T, U WHERE K = 1 FOR UPDATE OF T, s.U"),
        "SELECT A FROM T, U WHERE K = 1 ");
    EXPECT_EQ(sqlimpl::StripTrailingForUpdate("SELECT A FROM T WHERE B IN (SELECT C FROM UPDATE)"),
              "SELECT A FROM T WHERE B IN (SELECT C FROM UPDATE)");
}

TEST(SqlScanning, PasswordsAreRemovedFromUrls) {
    EXPECT_EQ(sqlimpl::RedactUrl("postgresql://pag:s3cr%40t@db.local:5432/pag?sslmode=require"),
              "postgresql://pag@db.local:5432/pag?sslmode=require");
    EXPECT_EQ(sqlimpl::RedactUrl("postgres://pag@h/db?password=x&sslmode=disable"),
              "postgres://pag@h/db?sslmode=disable");
    EXPECT_EQ(sqlimpl::RedactUrl("postgres://h/db?sslmode=disable&password=x"),
              "postgres://h/db?sslmode=disable");
    EXPECT_EQ(sqlimpl::RedactUrl("sqlite:/var/lib/pag/pag.db"), "sqlite:/var/lib/pag/pag.db");
}

TEST(SqlScanning, StatementSummaryCollapsesBlanksAndIsBounded) {
    EXPECT_EQ(sqlimpl::StatementSummary("SELECT\n   A,\n   B\nFROM T\n"), "SELECT A, B FROM T");
    const std::string longText = "SELECT " + std::string(200, 'X');
    const std::string summary = sqlimpl::StatementSummary(longText);
    EXPECT_EQ(summary.size(), 83u);
    EXPECT_THAT(summary, testing::EndsWith("..."));
}

// ---- Dates ---------------------------------------------------------------------------------

TEST(SqlDates, AutomationDatesAreStoredAsIsoText) {
    EXPECT_EQ(FormatSqlDate(0.0), "1899-12-30");
    EXPECT_EQ(FormatSqlDate(45658.0), "2025-01-01");
    EXPECT_EQ(FormatSqlDate(45658.75), "2025-01-01 18:00:00");
    EXPECT_EQ(FormatSqlDate(45658.0 + 1.5 / 86400), "2025-01-01 00:00:01.500");
    EXPECT_EQ(FormatSqlDate(-1.25),
              "1899-12-29 06:00:00"); // the fraction is the time also before day 0
    EXPECT_EQ(FormatSqlDate(45658.99999999999), "2025-01-02"); // rounds to the next day, not 24:00
    EXPECT_THROW(FormatSqlDate(1e300), EConvertError);
}

TEST(SqlDates, IsoTextReadsBackExactlyAndBadTextIsRefused) {
    for (double value :
         {0.0, 45658.0, 45658.75, -1.25, 2958465.0, -693593.0, 45000.0 + 0.123 / 86400 * 1000})
        EXPECT_NEAR(ParseSqlDate(FormatSqlDate(value)), value, 1e-9) << FormatSqlDate(value);
    EXPECT_DOUBLE_EQ(ParseSqlDate("2025-01-01T18:00"), 45658.75);
    EXPECT_DOUBLE_EQ(ParseSqlDate("2025-01-01 18:00:00.000000+03"), 45658.75);
    EXPECT_DOUBLE_EQ(ParseSqlDate("2024-02-29"), 45351.0);
    for (const char* bad : {"", "2025", "2025-13-01", "2023-02-29", "2025-01-01 25:00",
                            "01/01/2025", "2025-01-01x", "infinity"})
        EXPECT_THROW(ParseSqlDate(bad), EConvertError) << bad;
}

// ---- Opening -------------------------------------------------------------------------------

TEST(SqlOpen, UnknownUrlIsRefusedClearly) {
    try {
        TSqlConnection::Open("mysql://u:pw@h/db");
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.Message(),
                    HasSubstr("URL de banco de dados não reconhecida: \"mysql://u@h/db\""));
    }
}

TEST(SqlOpen, ConnectionFailureNamesTheUrlWithoutPassword) {
    try {
        TSqlConnection::Open("postgresql://pag:topsecret@127.0.0.1:1/pag");
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(
            e.Message(),
            StartsWith(
                "Não foi possível conectar ao banco de dados postgresql://pag@127.0.0.1:1/pag: "));
        EXPECT_THAT(e.Message(), Not(HasSubstr("topsecret")));
    }
}

TEST(SqlOpen, UnopenableSqliteFileNamesThePath) {
    EXPECT_THROW(
        {
            try {
                TSqlConnection::Open("sqlite:/nonexistent-dir/x/pag.db");
            } catch (const EDatabaseError& e) {
                EXPECT_THAT(e.Message(), StartsWith("Não foi possível abrir o banco de dados "
                                                    "sqlite:/nonexistent-dir/x/pag.db: "));
                throw;
            }
        },
        EDatabaseError);
}

TEST(SqlOpen, AFileThatIsNotADatabaseIsRefused) {
    const auto path = std::filesystem::path(testing::TempDir()) / "pag_not_a_db.txt";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not a database file, just some text long enough to have a header", f);
        std::fclose(f);
    }
    EXPECT_THROW(TSqlConnection::Open("sqlite:" + path.string()), EDatabaseError);
    std::filesystem::remove(path);
}

// ---- Both backends -------------------------------------------------------------------------

/// A fresh database per test: a new SQLite file, or a new schema on the PostgreSQL server.
TEST_P(SqlBackendTest, OpenPicksTheBackendFromTheUrl) {
    EXPECT_EQ(db_->Kind(), GetParam());
}

TEST_P(SqlBackendTest, CompanyQueryWithTheCodeSetYieldsThatCompanyOnly) {
    auto cursor = db_->OpenCursor(kCompanyQuery, {{"P_CDEMPRESA", "01"}});
    ASSERT_EQ(cursor->ColumnCount(), 3);
    EXPECT_EQ(LowerText(cursor->ColumnName(1)), "nmempresa");
    EXPECT_EQ(cursor->FieldIndex("CdCentCust"), 2);
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Text(0), "01");
    EXPECT_EQ(cursor->Text(1), "Matriz São Paulo");
    EXPECT_EQ(cursor->Value(2), Variant("0100"));
    EXPECT_FALSE(cursor->Next());
    EXPECT_TRUE(Column(kCompanyQuery, {{"P_CDEMPRESA", "99"}}).empty());
}

TEST_P(SqlBackendTest, CompanyQueryWithoutACodeYieldsEveryCompanyByCode) {
    const std::vector<std::string> all{"01", "02", "03"};
    EXPECT_EQ(Column(kCompanyQuery, {{"P_CDEMPRESA", Variant::Null()}}), all);
    EXPECT_EQ(Column(kCompanyQuery, {{"P_CDEMPRESA", ""}}), all); // NVLSTR: empty text is no code
    EXPECT_EQ(Column(kCompanyQuery, {{"p_cdempresa", Variant()}}), all);
}

TEST_P(SqlBackendTest, NvlAndNvlStrPickTheFirstPresentValue) {
    auto cursor = db_->OpenCursor("SELECT NVL(CDCENTCUST, 'none'), NVLSTR(:E, NMEMPRESA), NVL(:N, "
                                  "7) FROM EMPRESA WHERE CDEMPRESA = '03'",
                                  {{"E", ""}, {"N", Variant::Null()}});
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Text(0), "none");
    EXPECT_EQ(cursor->Text(1), "Oeste");
    EXPECT_EQ(cursor->Int64(2), 7);
}

TEST_P(SqlBackendTest, ConditionsReadAsOneOrZero) {
    auto cursor = db_->OpenCursor(
        "SELECT CDEMPRESA = '01', CDEMPRESA = '99' FROM EMPRESA WHERE CDEMPRESA = '01'");
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Value(0), Variant(std::int64_t{1}));
    EXPECT_EQ(cursor->Text(0), "1");
    EXPECT_EQ(cursor->Int64(1), 0);
    EXPECT_EQ(cursor->ColumnType(1), TSqlColumnType::Integer);
}

TEST_P(SqlBackendTest, ValuesAreBoundNeverSplicedIntoTheText) {
    const std::string hostile = "x'); DROP TABLE EMPRESA; --\" :P_ID ' OR '1'='1";
    EXPECT_EQ(db_->Execute("INSERT INTO VALORES (ID, TX) VALUES (:P_ID, :P_TX)",
                           {{"P_ID", 1}, {"P_TX", hostile}}),
              1);
    EXPECT_EQ(db_->SelectValue("SELECT TX FROM VALORES WHERE ID = :p_id", {{"P_ID", 1}}),
              Variant(hostile));
    EXPECT_EQ(Count("EMPRESA"), 3);
    EXPECT_TRUE(Column("SELECT CDEMPRESA FROM EMPRESA WHERE NMEMPRESA = :P", {{"P", "' OR '1'='1"}})
                    .empty());
    // A name met twice is one parameter; ':P' inside a literal is text.
    EXPECT_EQ(
        Column("SELECT ':P' FROM EMPRESA WHERE CDEMPRESA = :P OR CDEMPRESA = :P", {{"P", "02"}}),
        std::vector<std::string>{":P"});
}

TEST_P(SqlBackendTest, AMissingParameterIsNamed) {
    try {
        db_->OpenCursor("SELECT * FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA",
                        {{"P_OUTRO", "01"}});
        FAIL() << "ran without the parameter";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("parâmetro sem valor: "));
        EXPECT_THAT(UpperCase(e.Message()), HasSubstr("P_CDEMPRESA"));
    }
    EXPECT_THROW(db_->Execute("UPDATE VALORES SET TX = :A", {{"A", VarArrayCreate({0, 1})}}),
                 EDatabaseError);
}

TEST_P(SqlBackendTest, TypesRoundTrip) {
    const std::string bytes("\x00\x01\xff\x7f'\\x", 7);
    const TDateTime day = 45658.0, moment = 45658.0 + (13 * 3600 + 14 * 60 + 15.25) / 86400;
    TSqlParams row{{"ID", 1},
                   {"TX", "Ação — ç ü 😀"},
                   {"NR", std::int64_t{9007199254740993}},
                   {"VR", 1234.56},
                   {"DB", 0.1},
                   {"DT", Variant::FromDate(day)},
                   {"TS", Variant::FromDate(moment)},
                   {"BI", Variant::FromBytes(bytes)}};
    const char* insert = "INSERT INTO VALORES VALUES (:ID, :TX, :NR, :VR, :DB, :DT, :TS, :BI)";
    db_->Execute(insert, row);
    db_->Execute(insert, {{"ID", 2},
                          {"TX", ""},
                          {"NR", Variant::Null()},
                          {"VR", Variant()},
                          {"DB", 1e300},
                          {"DT", Variant::Null()},
                          {"TS", Variant::Null()},
                          {"BI", Variant::FromBytes("")}});
    db_->Execute("INSERT INTO VALORES (ID, TX, NR) VALUES (:ID, :TX, :NR)",
                 {{"ID", 3}, {"TX", Variant::Null()}, {"NR", true}});

    auto cursor = db_->OpenCursor("SELECT ID, TX, NR, VR, DB, DT, TS, BI FROM VALORES ORDER BY ID");
    const std::vector<TSqlColumnType> declared{TSqlColumnType::Integer, TSqlColumnType::Text,
                                               TSqlColumnType::Integer, TSqlColumnType::Real,
                                               TSqlColumnType::Real,    TSqlColumnType::Date,
                                               TSqlColumnType::Date,    TSqlColumnType::Blob};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cursor->ColumnType(i), declared[static_cast<std::size_t>(i)]) << i;

    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Value(1), Variant("Ação — ç ü 😀"));
    EXPECT_EQ(cursor->Value(2), Variant(std::int64_t{9007199254740993}));
    EXPECT_EQ(cursor->Value(3), Variant(1234.56));
    EXPECT_EQ(cursor->Double(4), 0.1);
    EXPECT_EQ(cursor->Value(5), Variant::FromDate(day));
    EXPECT_EQ(cursor->Text(5), "2025-01-01");
    EXPECT_NEAR(cursor->Double(6), moment, 1e-9);
    EXPECT_EQ(cursor->Text(7), bytes);
    EXPECT_EQ(cursor->Value(7), Variant::FromBytes(bytes));

    ASSERT_TRUE(cursor->Next());
    EXPECT_FALSE(cursor->IsNull(1)); // '' stays distinct from NULL
    EXPECT_EQ(cursor->Value(1), Variant(""));
    EXPECT_TRUE(cursor->IsNull(2));
    EXPECT_EQ(cursor->Value(2), Variant::Null());
    EXPECT_EQ(cursor->Int64(2), 0);
    EXPECT_TRUE(cursor->IsNull(3));
    EXPECT_EQ(cursor->Double(4), 1e300);
    EXPECT_TRUE(cursor->IsNull(5));
    EXPECT_FALSE(cursor->IsNull(7));
    EXPECT_EQ(cursor->Value(7), Variant::FromBytes(""));

    ASSERT_TRUE(cursor->Next());
    EXPECT_TRUE(cursor->IsNull(1));
    EXPECT_EQ(cursor->Text(1), "");
    EXPECT_EQ(cursor->Int64(2), 1); // a Boolean binds as 1
    EXPECT_FALSE(cursor->Next());
}

TEST_P(SqlBackendTest, DateRangesCompareWithDateParameters) {
    for (int i = 0; i < 5; ++i)
        db_->Execute("INSERT INTO VALORES (ID, DT, TS) VALUES (:ID, :DT, :TS)",
                     {{"ID", i},
                      {"DT", Variant::FromDate(45650.0 + i)},
                      {"TS", Variant::FromDate(45650.5 + i)}});
    const char* range = "SELECT ID FROM VALORES WHERE DT BETWEEN :P_INI AND :P_FIM ORDER BY ID";
    EXPECT_EQ(Column(range, {{"P_INI", Variant::FromDate(45651.0)},
                             {"P_FIM", Variant::FromDate(45653.0)}}),
              (std::vector<std::string>{"1", "2", "3"}));
    // Timestamps against a day's bounds; ISO text works as a date parameter too.
    EXPECT_EQ(Column("SELECT ID FROM VALORES WHERE TS >= :P_INI AND TS < :P_FIM ORDER BY ID",
                     {{"P_INI", Variant::FromDate(45652.0)}, {"P_FIM", "2024-12-27"}}),
              (std::vector<std::string>{"2"}));
}

TEST_P(SqlBackendTest, ExecuteCountsChangedOrReturnedRows) {
    EXPECT_EQ(db_->Execute("UPDATE EMPRESA SET CDCENTCUST = :C WHERE CDEMPRESA <> :K",
                           {{"C", "9"}, {"K", "03"}}),
              2);
    EXPECT_EQ(db_->Execute("SELECT * FROM EMPRESA"), 3);
    EXPECT_EQ(db_->Execute("DELETE FROM EMPRESA WHERE CDEMPRESA = 'zz'"), 0);
    EXPECT_EQ(db_->Execute("CREATE TABLE OUTRA (X INTEGER)"), 0);
    EXPECT_EQ(db_->SelectValue("SELECT X FROM OUTRA"), Variant::Null());
    EXPECT_THROW(db_->Execute("INSERT INTO OUTRA VALUES (1); INSERT INTO OUTRA VALUES (2)"),
                 EDatabaseError);
    EXPECT_EQ(Count("OUTRA"), 0);
}

TEST_P(SqlBackendTest, ErrorsCarryTheDatabaseMessageAndTheStatement) {
    try {
        db_->OpenCursor("SELECT *\n  FROM NAOEXISTE\n WHERE X = 1");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.Message(), StartsWith("Erro no banco de dados: "));
        EXPECT_THAT(LowerText(e.Message()), HasSubstr("naoexiste"));
        EXPECT_THAT(e.Message(), HasSubstr("(SELECT * FROM NAOEXISTE WHERE X = 1)"));
    }
    try {
        db_->Execute("INSERT INTO EMPRESA (CDEMPRESA) VALUES (:K)", {{"K", "01"}});
        FAIL() << "duplicate key accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("(INSERT INTO EMPRESA (CDEMPRESA) VALUES (:K))"));
    }
    auto cursor = db_->OpenCursor("SELECT NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
    EXPECT_THROW(cursor->Text(0), EDatabaseError); // before the first row
    ASSERT_TRUE(cursor->Next());
    EXPECT_THROW(cursor->Int64(0), EConvertError);
    EXPECT_THROW(cursor->Text(5), ERangeError);
}

TEST_P(SqlBackendTest, AFailedScriptLeavesNothingBehind) {
    EXPECT_THROW(db_->ExecuteScript("CREATE TABLE NOVA (X INTEGER); INSERT INTO NOVA VALUES (1);"
                                    " DELETE FROM EMPRESA; INSERT INTO NAOEXISTE VALUES (1)"),
                 EDatabaseError);
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(Count("EMPRESA"), 3);
    EXPECT_THROW(Count("NOVA"), EDatabaseError);
}

TEST_P(SqlBackendTest, TransactionsRollBackUnlessCommitted) {
    {
        TSqlTransaction transaction(*db_);
        db_->Execute("DELETE FROM EMPRESA");
        EXPECT_TRUE(db_->InTransaction());
    }
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(Count("EMPRESA"), 3);
    {
        TSqlTransaction transaction(*db_);
        db_->Execute("DELETE FROM EMPRESA WHERE CDEMPRESA = '03'");
        EXPECT_THROW(TSqlTransaction nested(*db_), EDatabaseError);
        transaction.Commit();
    }
    EXPECT_EQ(Count("EMPRESA"), 2);
    {
        TSqlTransaction transaction(*db_);
        db_->Execute("DELETE FROM EMPRESA");
        transaction.Rollback();
        EXPECT_THROW(transaction.Commit(), EDatabaseError);
    }
    EXPECT_EQ(Count("EMPRESA"), 2);
}

TEST_P(SqlBackendTest, AFailedStatementNeverLetsALostTransactionLookCommitted) {
    TSqlTransaction transaction(*db_);
    db_->Execute("INSERT INTO VALORES (ID) VALUES (1)");
    EXPECT_THROW(db_->Execute("INSERT INTO VALORES (ID) VALUES (1)"), EDatabaseError);
    bool committed = true;
    try {
        transaction.Commit();
    } catch (const EDatabaseError& e) {
        committed = false; // PostgreSQL undoes the whole transaction after an error
        EXPECT_THAT(e.Message(), HasSubstr("desfeita"));
    }
    EXPECT_EQ(Count("VALORES"), committed ? 1 : 0);
    EXPECT_EQ(committed, GetParam() == TSqlKind::SQLite);
}

TEST_P(SqlBackendTest, ConcurrentWritersWaitForEachOther) {
    db_->Execute("INSERT INTO VALORES (ID, NR) VALUES (1, 0)");
    auto other = OpenAnother();
    std::atomic<bool> otherDone{false};
    TSqlTransaction transaction(*db_);
    db_->Execute("UPDATE VALORES SET NR = NR + 1 WHERE ID = 1");
    std::thread writer([&] {
        TSqlTransaction otherTransaction(*other);
        other->Execute("UPDATE VALORES SET NR = NR + 1 WHERE ID = 1 ");
        otherTransaction.Commit();
        otherDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(otherDone.load()); // it waits for our lock instead of failing
    transaction.Commit();
    writer.join();
    EXPECT_TRUE(otherDone.load());
    EXPECT_EQ(db_->SelectValue("SELECT NR FROM VALORES WHERE ID = 1"), Variant(std::int64_t{2}));
}

TEST_P(SqlBackendTest, SelectForUpdateRunsInATransaction) {
    TSqlTransaction transaction(*db_);
    EXPECT_EQ(
        Column("SELECT CDEMPRESA FROM EMPRESA WHERE CDEMPRESA = :K FOR UPDATE", {{"K", "02"}}),
        std::vector<std::string>{"02"});
    EXPECT_EQ(Column("SELECT CDEMPRESA FROM EMPRESA, PARAM(:K) P WHERE CDEMPRESA = P.PARAM"
                     " FOR UPDATE OF EMPRESA",
                     {{"K", "03"}}),
              std::vector<std::string>{"03"});
    transaction.Commit();
}

TEST_P(SqlBackendTest, OtherStatementsMayRunWhileACursorIsOpen) {
    auto cursor = db_->OpenCursor("SELECT CDEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->Text(0), "01");
    db_->Execute("INSERT INTO VALORES (ID, TX) VALUES (1, :T)",
                 {{"T", std::string(cursor->Text(0))}});
    std::vector<std::string> rest;
    while (cursor->Next()) rest.emplace_back(cursor->Text(0));
    EXPECT_EQ(rest, (std::vector<std::string>{"02", "03"}));
    // A cursor left unread does not block the connection either.
    auto unread = db_->OpenCursor("SELECT CDEMPRESA FROM EMPRESA");
    ASSERT_TRUE(unread->Next());
    unread.reset();
    EXPECT_EQ(Count("VALORES"), 1);
}

TEST_P(SqlBackendTest, ManyRowsStreamThroughACursor) {
    constexpr int kRows = 20000;
    {
        TSqlTransaction transaction(*db_);
        for (int i = 0; i < kRows; ++i)
            db_->Execute("INSERT INTO VALORES (ID, TX, VR) VALUES (:ID, :TX, :VR)",
                         {{"ID", i}, {"TX", "linha " + std::to_string(i)}, {"VR", i * 0.5}});
        transaction.Commit();
    }
    auto cursor = db_->OpenCursor("SELECT ID, TX, VR FROM VALORES ORDER BY ID");
    std::int64_t rows = 0, idSum = 0;
    double amountSum = 0;
    while (cursor->Next()) {
        idSum += cursor->Int64(0);
        amountSum += cursor->Double(2);
        if (rows == kRows - 1) { EXPECT_EQ(cursor->Text(1), "linha " + std::to_string(kRows - 1)); }
        ++rows;
    }
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(idSum, std::int64_t{kRows} * (kRows - 1) / 2);
    EXPECT_DOUBLE_EQ(amountSum, idSum * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlBackendTest,
                         testing::Values(TSqlKind::SQLite, TSqlKind::PostgreSQL),
                         sqltest::BackendName);

} // namespace
} // namespace platform
