#pragma once
// Results of the client library's functions: 0 for success, else one of these codes.

enum RvcResult : int {
    RVC_OK = 0,
    RVC_E_BAD_NORM = 60001,
    RVC_E_WINSOCK = 60002,
    RVC_E_NO_MEMORY = 60003,
    RVC_E_ALREADY_LOGGED_IN = 60004,
    RVC_E_NO_FREE_SLOT = 60005,
    RVC_E_NETWORK = 60006,
    RVC_E_NORM_MISMATCH = 60007,
    RVC_E_UNKNOWN_DVR = 60008,
    RVC_E_BAD_CHANNEL = 60009,
    RVC_E_CONNECT_TIMEOUT = 60010,
    RVC_E_CHANNEL_OPEN = 60020,
    RVC_E_CHANNEL_REFUSED = 60021,
    RVC_E_CELL_BUSY = 60022,
    RVC_E_BAD_RECORD_INDEX = 60023,
    RVC_E_UNKNOWN_USER = 60024,
    RVC_E_BAD_PASSWORD = 60025,
    RVC_E_USER_DISABLED = 60026,
    // Login answer 4 with the seconds to wait (RvcGetLoginRetrySeconds): the station locked this
    // address after failed logins, or holds logins back for now (a user's checks spaced out, or
    // no room while others prove themselves).
    RVC_E_ADDRESS_LOCKED = 60029,
    RVC_E_LOGIN_HELD = 60034,
    RVC_E_HOST_NOT_FOUND = 60027,
    RVC_E_LOGIN_OTHER = 60028,  // reserved: no function returns it
    RVC_E_PLAYBACK_DUPLICATE = 60030,
    RVC_E_PLAYBACK_NETWORK = 60031,
    RVC_E_PLAYBACK_BUSY = 60032,
    RVC_E_RECORD_MISSING = 60033,
    RVC_E_DISPLAY_INIT = 60041,
    RVC_E_BAD_LAYOUT = 60044,
    RVC_E_RENDER_THREAD = 60045,
    RVC_E_DISPLAY_LAYOUT = 60048,
    RVC_E_DISPLAY_THREAD = 60049,
    RVC_E_DDNS_UNKNOWN = 60050,
    RVC_E_DDNS_NETWORK = 60051,
    RVC_E_NULL_CALLBACK = 60052,
};
