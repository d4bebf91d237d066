// How the test set up the runtime, from the settings file beside the DLL
// (one setting a line, read once):
//   version <v>                  the runtime version reported (default: the SDK's target)
//   missing                      no runtime installed
//   environment-result <hr>      the environment's creation completes with this failure
//   environment-call-result <hr> the creation call itself fails with this
//   environment-delay <seconds>  the creation completes only after this long
//   environment-never            the creation never completes
//   controller-result <hr>       the controller's creation completes with this failure
//   first-version                the web view offers its first version only
//   browser-exit-during <text>   the browser process ends once, when the
//                                answer to a request for an address
//                                containing <text> has come (the server has
//                                taken it, the page never gets it)
//   cookies-unanswered           the cookie manager never answers a read
#pragma once

#include <windows.h>

#include <string>

namespace standin {

struct Config {
    std::wstring version;
    bool missing = false;
    HRESULT environment_result = S_OK;
    HRESULT environment_call_result = S_OK;
    DWORD environment_delay_ms = 0;
    bool environment_never = false;
    HRESULT controller_result = S_OK;
    bool first_version = false;
    std::wstring browser_exit_during;
    bool cookies_unanswered = false;
};

const Config& config();

// A file beside the DLL: the settings, the commands, the log, the verdict.
std::wstring beside_dll(const wchar_t* name);

}  // namespace standin
