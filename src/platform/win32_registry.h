// Registry of the stand-in: two hives (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), each a
// database file. ANSI entry points only.
#ifndef IMAGENH_WIN32_REGISTRY_H
#define IMAGENH_WIN32_REGISTRY_H

#include "win32_kernel.h"
#include "win32_types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// The predefined keys carry the handle values they have on 64-bit Windows.
#define IMAGENH_PREDEFINED_KEY(value) ((HKEY)(ULONG_PTR)((LONG)(value)))
#define HKEY_CLASSES_ROOT IMAGENH_PREDEFINED_KEY(0x80000000)
#define HKEY_CURRENT_USER IMAGENH_PREDEFINED_KEY(0x80000001)
#define HKEY_LOCAL_MACHINE IMAGENH_PREDEFINED_KEY(0x80000002)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_FULL_RESOURCE_DESCRIPTOR 9
#define REG_RESOURCE_REQUIREMENTS_LIST 10
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define SYNCHRONIZE 0x00100000L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_EXECUTE KEY_READ
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef FILETIME* PFILETIME;

// Transactions (on Windows: ktmw32.h). Only the calls the registry needs.
typedef uint16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, *LPGUID;

#define ERROR_TRANSACTION_NOT_ACTIVE 6701L
#define ERROR_TRANSACTION_ALREADY_ABORTED 6704L

#ifdef __cplusplus
extern "C" {
#endif
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime);
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegCloseKey(HKEY key);

// A transaction spans both hives. Keys opened, created or deleted through it change
// nothing that another transaction or process sees until CommitTransaction, and
// nothing at all after RollbackTransaction, a CloseHandle before the commit, or the
// process's death. The stand-in commits the machine hive first, then the user hive: a
// process killed between the two, or a user hive whose commit fails, leaves the
// machine hive's part in and the user hive's part out. Every other call that this
// process makes on a hive while a transaction writes in it takes part in it too.
// Failures give INVALID_HANDLE_VALUE or FALSE, with the reason as the thread's last
// error; a call that fails in a transaction aborts it.
HANDLE CreateTransaction(LPSECURITY_ATTRIBUTES attributes, LPGUID unitOfWork, DWORD createOptions,
                         DWORD isolationLevel, DWORD isolationFlags, DWORD timeout,
                         LPWSTR description);
BOOL CommitTransaction(HANDLE transaction);
BOOL RollbackTransaction(HANDLE transaction);
// Closes a transaction; one that was not committed is rolled back.
BOOL CloseHandle(HANDLE object);
LSTATUS RegOpenKeyTransactedA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result,
                              HANDLE transaction, PVOID extended);
LSTATUS RegCreateKeyTransactedA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                DWORD options, REGSAM access, const SECURITY_ATTRIBUTES* security,
                                PHKEY result, LPDWORD disposition, HANDLE transaction,
                                PVOID extended);
LSTATUS RegDeleteKeyTransactedA(HKEY key, LPCSTR subKey, REGSAM access, DWORD reserved,
                                HANDLE transaction, PVOID extended);
#ifdef __cplusplus
}
#endif

#endif
