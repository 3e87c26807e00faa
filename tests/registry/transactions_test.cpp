// Registry transactions of the stand-in: what is done through one stays out of sight of
// other handles' commits until it commits, and is gone after a rollback, a close without
// a commit, or a failed write; the machine hive commits before the user hive.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "leak_check.h"
#include "temporary_hives.h"
#include "test_hooks.h"
#include "win32.h"

namespace {

constexpr REGSAM kReadWrite = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

class TransactionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ImagenhTestFailRegistryWrite(0);
        counts_.Verify();
    }
    // Creates root\Software\ImagenhTest\name with a value "v" through transaction.
    static LONG CreateIn(HANDLE transaction, HKEY root, const char* name) {
        HKEY key = nullptr;
        std::string path = std::string("Software\\ImagenhTest\\") + name;
        LONG status = RegCreateKeyTransactedA(root, path.c_str(), 0, nullptr, 0, kReadWrite,
                                              nullptr, &key, nullptr, transaction, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        DWORD one = 1;
        status = RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
        LONG closed = RegCloseKey(key);
        return status == ERROR_SUCCESS ? closed : status;
    }
    static bool Exists(HKEY root, const char* name) {
        HKEY key = nullptr;
        std::string path = std::string("Software\\ImagenhTest\\") + name;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    static HANDLE Begin() { return CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr); }

    TemporaryHives hives_;
    OpenCountsSnapshot counts_;
};

TEST_F(TransactionTest, ACommitKeepsEverythingInBothHives) {
    HANDLE transaction = Begin();
    ASSERT_NE(transaction, INVALID_HANDLE_VALUE);
    ASSERT_EQ(CreateIn(transaction, HKEY_LOCAL_MACHINE, "A"), ERROR_SUCCESS);
    ASSERT_EQ(CreateIn(transaction, HKEY_CURRENT_USER, "B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyTransactedA(HKEY_LOCAL_MACHINE, "Software\\ImagenhTest\\A", 0, 0,
                                      transaction, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(CreateIn(transaction, HKEY_LOCAL_MACHINE, "C"), ERROR_SUCCESS);
    EXPECT_TRUE(CommitTransaction(transaction));
    EXPECT_FALSE(CommitTransaction(transaction));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TRANSACTION_NOT_ACTIVE));
    EXPECT_TRUE(CloseHandle(transaction));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "A"));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "C"));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "B"));
}

TEST_F(TransactionTest, RollbackCloseWithoutCommitAndAFailedWriteKeepNothing) {
    ASSERT_EQ(CreateIn(nullptr, HKEY_LOCAL_MACHINE, "Old"), ERROR_INVALID_HANDLE);
    HKEY old = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ImagenhTest\\Old", 0, nullptr, 0,
                              kReadWrite, nullptr, &old, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(old), ERROR_SUCCESS);
    const struct {
        const char* what;
        int ending; // 0 rollback, 1 close without commit, 2 a failed write then commit
    } cases[] = {{"rollback", 0}, {"close without commit", 1}, {"failed write", 2}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        HANDLE transaction = Begin();
        ASSERT_EQ(CreateIn(transaction, HKEY_CURRENT_USER, "New"), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyTransactedA(HKEY_LOCAL_MACHINE, "Software\\ImagenhTest\\Old", 0, 0,
                                          transaction, nullptr),
                  ERROR_SUCCESS);
        if (row.ending == 0) {
            EXPECT_TRUE(RollbackTransaction(transaction));
        }
        if (row.ending == 2) {
            ImagenhTestFailRegistryWrite(1);
            EXPECT_EQ(CreateIn(transaction, HKEY_LOCAL_MACHINE, "More"), ERROR_REGISTRY_IO_FAILED);
            EXPECT_FALSE(CommitTransaction(transaction));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_TRANSACTION_ALREADY_ABORTED));
        }
        EXPECT_TRUE(CloseHandle(transaction));
        EXPECT_FALSE(CloseHandle(transaction));
        EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Old"));
        EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "New"));
        EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "More"));
    }
}

// A write outside the transaction that fails drops the hive's whole write transaction,
// the transaction's part included: the transaction is aborted, not committed in half.
TEST_F(TransactionTest, AFailedWriteBesideTheTransactionAbortsIt) {
    HANDLE transaction = Begin();
    ASSERT_EQ(CreateIn(transaction, HKEY_CURRENT_USER, "First"), ERROR_SUCCESS);
    ImagenhTestFailRegistryWrite(1);
    HKEY other = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ImagenhTest\\Other", 0, nullptr, 0,
                              kReadWrite, nullptr, &other, nullptr),
              ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(CreateIn(transaction, HKEY_CURRENT_USER, "Second"),
              ERROR_TRANSACTION_ALREADY_ABORTED);
    EXPECT_FALSE(CommitTransaction(transaction));
    EXPECT_TRUE(CloseHandle(transaction));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "First"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Second"));
}

// A key opened in a transaction works only while it lasts.
TEST_F(TransactionTest, AKeyOfAnEndedTransactionRefusesWork) {
    HANDLE transaction = Begin();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyTransactedA(HKEY_CURRENT_USER, "Software\\ImagenhTest\\K", 0, nullptr, 0,
                                      kReadWrite, nullptr, &key, nullptr, transaction, nullptr),
              ERROR_SUCCESS);
    EXPECT_TRUE(CommitTransaction(transaction));
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_TRANSACTION_NOT_ACTIVE);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(transaction));
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "K"));
}

// The two hives commit one after the other: when the user hive's commit fails, the
// machine hive's part is kept, as the documentation says.
TEST_F(TransactionTest, TheMachineHiveCommitsFirst) {
    HANDLE transaction = Begin();
    ASSERT_EQ(CreateIn(transaction, HKEY_LOCAL_MACHINE, "M"), ERROR_SUCCESS);
    ASSERT_EQ(CreateIn(transaction, HKEY_CURRENT_USER, "U"), ERROR_SUCCESS);
    ImagenhTestFailRegistryWrite(2);
    EXPECT_FALSE(CommitTransaction(transaction));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_REGISTRY_IO_FAILED));
    EXPECT_TRUE(CloseHandle(transaction));
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "M"));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "U"));
}

// A machine hive made in a new folder is for every user, whatever the umask.
TEST_F(TransactionTest, ANewMachineHiveIsReadableByAll) {
    ScopedEnvironment machine("IMAGENH_MACHINE_HIVE",
                              (hives_.Folder() / "shared" / "machine.hive").string());
    mode_t old = umask(077);
    HANDLE transaction = Begin();
    EXPECT_EQ(CreateIn(transaction, HKEY_LOCAL_MACHINE, "X"), ERROR_SUCCESS);
    EXPECT_TRUE(CommitTransaction(transaction));
    CloseHandle(transaction);
    umask(old);
    struct stat folder, file;
    ASSERT_EQ(stat((hives_.Folder() / "shared").c_str(), &folder), 0);
    ASSERT_EQ(stat((hives_.Folder() / "shared" / "machine.hive").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0755u);
    EXPECT_EQ(file.st_mode & 0777, 0644u);
}

} // namespace

#endif
