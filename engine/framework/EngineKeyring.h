#pragma once

// The keyring that holds the key of each profile's imported passwords. The
// engine uses the system keyring (Secret Service) unless a keyring is handed
// in through PlenixEngineUseKeyring, as tests do where no keyring daemon runs.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlenixEngineKeyringV1 {
    void* user_data;
    // 0: found, `*length` bytes copied into `secret`; 1: not found; 2: no keyring.
    int (*read)(void* user_data, const char* account, unsigned char* secret, size_t capacity, size_t* length);
    // 0: stored; anything else: not stored.
    int (*write)(void* user_data, const char* account, const unsigned char* secret, size_t length);
} PlenixEngineKeyringV1;

// Null goes back to the system keyring. The record is copied.
typedef void (*PlenixEngineUseKeyringFunction)(const PlenixEngineKeyringV1* keyring);

#ifdef __cplusplus
}
#endif
