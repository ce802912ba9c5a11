// Code-page conversion. Texts and paths are UTF-8 byte strings, so the ANSI code page is UTF-8.
#pragma once

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;
constexpr unsigned MB_ERR_INVALID_CHARS = 0x00000008;

// Converts srcLength bytes of source (-1: up to and including its terminator) into wide
// characters. With wideMax 0 returns the number needed and stores nothing; otherwise returns the
// number stored, or 0 when they do not fit. Invalid UTF-8 becomes U+FFFD, or fails the whole call
// with MB_ERR_INVALID_CHARS. Code pages other than CP_ACP and CP_UTF8 fail.
int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* source, int srcLength,
                        wchar_t* wide, int wideMax);
