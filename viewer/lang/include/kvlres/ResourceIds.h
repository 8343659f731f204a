#pragma once
// Every resource id of the viewer, by the one name the language libraries and the control both
// use: the dialog templates and the controls within each, the strings, the bitmaps and the
// icons. The prefix tells the kind: IDD_ template, IDC_ control, IDS_ string, IDB_ bitmap,
// IDI_ icon. Ids of different kinds, and controls of different templates, may share a number;
// a template names its controls "IDC_<id>" and itself "DLG_<id>", which the host's tests see.
// The lists at the end of each kind hold every id of that kind, each library holds exactly
// those (a test checks every language against them).
#include <span>

namespace kvlres {

// ---- dialog templates ----------------------------------------------------------------------

inline constexpr int IDD_PROPPAGE = 200;  // the property page: one line of text
inline constexpr int IDD_MAIN = 201;
inline constexpr int IDD_LOGIN = 267;
inline constexpr int IDD_STORAGE = 276;
inline constexpr int IDD_PLAYBACK = 279;
inline constexpr int IDD_PTZ = 286;
inline constexpr int IDD_SETUP = 309;

inline constexpr int kDialogs[] = {IDD_PROPPAGE, IDD_MAIN, IDD_LOGIN, IDD_STORAGE, IDD_PLAYBACK, IDD_PTZ, IDD_SETUP};

// ---- controls, by template ------------------------------------------------------------------

// Main dialog: the eight picture buttons of the toolbar, the four layout buttons, and the
// placeholders of the device tree and the video window.
inline constexpr int IDC_MAIN_LOGIN = 204;
inline constexpr int IDC_MAIN_OPEN_ALL = 201;
inline constexpr int IDC_MAIN_CLOSE_ALL = 202;
inline constexpr int IDC_MAIN_RECORD = 203;
inline constexpr int IDC_MAIN_SNAPSHOT = 209;
inline constexpr int IDC_MAIN_PTZ = 222;
inline constexpr int IDC_MAIN_STORAGE = 241;
inline constexpr int IDC_MAIN_PLAYBACK = 252;
inline constexpr int IDC_MAIN_LAYOUT_1 = 257;  // one cell
inline constexpr int IDC_MAIN_LAYOUT_4 = 258;
inline constexpr int IDC_MAIN_LAYOUT_9 = 259;
inline constexpr int IDC_MAIN_LAYOUT_16 = 260;
inline constexpr int IDC_MAIN_DEVICE_TREE = 210;
inline constexpr int IDC_MAIN_VIDEO = 235;

// Login panel.
inline constexpr int IDC_LOGIN_HOST = 223;
inline constexpr int IDC_LOGIN_USER = 224;
inline constexpr int IDC_LOGIN_PASSWORD = 225;
inline constexpr int IDC_LOGIN_CTRLPORT = 226;
inline constexpr int IDC_LOGIN_TRANSPORT = 227;

// Playback panel.
inline constexpr int IDC_PLAYBACK_TREE = 251;  // placeholder of the record tree
inline constexpr int IDC_PLAYBACK_CAMERA = 288;
inline constexpr int IDC_PLAYBACK_STATION = 289;
inline constexpr int IDC_PLAYBACK_DAY = 284;
inline constexpr int IDC_PLAYBACK_SEARCH = 202;
inline constexpr int IDC_PLAYBACK_REMOVE = 201;

// PTZ panel: the hold keys of the direction pad, of zoom, lens and focus, and the placeholders
// of the four toggles.
inline constexpr int IDC_PTZ_UP = 202;
inline constexpr int IDC_PTZ_LEFT = 201;
inline constexpr int IDC_PTZ_RIGHT = 203;
inline constexpr int IDC_PTZ_DOWN = 204;
inline constexpr int IDC_PTZ_ZOOM_IN = 263;
inline constexpr int IDC_PTZ_ZOOM_OUT = 265;
inline constexpr int IDC_PTZ_LENS_IN = 268;
inline constexpr int IDC_PTZ_LENS_OUT = 269;
inline constexpr int IDC_PTZ_FOCUS_IN = 266;
inline constexpr int IDC_PTZ_FOCUS_OUT = 267;
inline constexpr int IDC_PTZ_AUTO = 274;
inline constexpr int IDC_PTZ_LAMP = 270;
inline constexpr int IDC_PTZ_WIPER = 271;
inline constexpr int IDC_PTZ_SPARE = 272;  // a toggle that sends nothing

// Storage dialog.
inline constexpr int IDC_STORAGE_FOLDER = 240;
inline constexpr int IDC_STORAGE_BROWSE = 201;
inline constexpr int IDC_STORAGE_SHOW_SETUP = 280;  // the opposite sense of IDC_SETUP_DONT_SHOW

// Setup dialog: two radio groups and a check.
inline constexpr int IDC_SETUP_PAL = 237;
inline constexpr int IDC_SETUP_NTSC = 238;
inline constexpr int IDC_SETUP_OVERLAY = 281;
inline constexpr int IDC_SETUP_OFFSCREEN = 282;
inline constexpr int IDC_SETUP_DONT_SHOW = 279;

inline constexpr int kMainControls[] = {IDC_MAIN_LOGIN,    IDC_MAIN_OPEN_ALL,   IDC_MAIN_CLOSE_ALL,  IDC_MAIN_RECORD,
                                        IDC_MAIN_SNAPSHOT, IDC_MAIN_PTZ,        IDC_MAIN_STORAGE,    IDC_MAIN_PLAYBACK,
                                        IDC_MAIN_LAYOUT_1, IDC_MAIN_LAYOUT_4,   IDC_MAIN_LAYOUT_9,   IDC_MAIN_LAYOUT_16,
                                        IDC_MAIN_DEVICE_TREE, IDC_MAIN_VIDEO};
inline constexpr int kLoginControls[] = {IDC_LOGIN_HOST, IDC_LOGIN_USER, IDC_LOGIN_PASSWORD, IDC_LOGIN_CTRLPORT,
                                         IDC_LOGIN_TRANSPORT};
inline constexpr int kPlaybackControls[] = {IDC_PLAYBACK_TREE, IDC_PLAYBACK_CAMERA, IDC_PLAYBACK_STATION,
                                            IDC_PLAYBACK_DAY,  IDC_PLAYBACK_SEARCH, IDC_PLAYBACK_REMOVE};
inline constexpr int kPtzControls[] = {IDC_PTZ_UP,       IDC_PTZ_LEFT,     IDC_PTZ_RIGHT,     IDC_PTZ_DOWN,
                                       IDC_PTZ_ZOOM_IN,  IDC_PTZ_ZOOM_OUT, IDC_PTZ_LENS_IN,   IDC_PTZ_LENS_OUT,
                                       IDC_PTZ_FOCUS_IN, IDC_PTZ_FOCUS_OUT, IDC_PTZ_AUTO,     IDC_PTZ_LAMP,
                                       IDC_PTZ_WIPER,    IDC_PTZ_SPARE};
inline constexpr int kStorageControls[] = {IDC_STORAGE_FOLDER, IDC_STORAGE_BROWSE, IDC_STORAGE_SHOW_SETUP};
inline constexpr int kSetupControls[] = {IDC_SETUP_PAL, IDC_SETUP_NTSC, IDC_SETUP_OVERLAY, IDC_SETUP_OFFSCREEN,
                                         IDC_SETUP_DONT_SHOW};

// The numbered controls of each template (standard buttons and labels have names of their own).
struct TemplateControls {
    int dialog;
    std::span<const int> controls;
};
inline constexpr TemplateControls kTemplateControls[] = {
    {IDD_PROPPAGE, {}},
    {IDD_MAIN, kMainControls},
    {IDD_LOGIN, kLoginControls},
    {IDD_STORAGE, kStorageControls},
    {IDD_PLAYBACK, kPlaybackControls},
    {IDD_PTZ, kPtzControls},
    {IDD_SETUP, kSetupControls},
};

// ---- strings ---------------------------------------------------------------------------------

inline constexpr int IDS_CONTROL_TYPE = 1;   // the control's class name in the registry
inline constexpr int IDS_PROPPAGE_TYPE = 2;  // the property page's
inline constexpr int IDS_PROPPAGE_CAPTION = 200;

// Login results and the login panel's checks.
inline constexpr int IDS_HOST_NOT_FOUND = 201;
inline constexpr int IDS_LOGIN_UNKNOWN_USER = 202;
inline constexpr int IDS_LOGIN_BAD_PASSWORD = 203;
inline constexpr int IDS_LOGIN_USER_DISABLED = 204;
inline constexpr int IDS_LOGIN_NORM_MISMATCH = 205;
inline constexpr int IDS_LOGIN_ALREADY = 206;
inline constexpr int IDS_LOGIN_NO_FREE_SLOT = 207;
inline constexpr int IDS_LOGIN_FAILED = 208;
inline constexpr int IDS_ENTER_USER = 223;
inline constexpr int IDS_ENTER_PASSWORD = 224;
inline constexpr int IDS_ENTER_HOST = 225;
inline constexpr int IDS_DDNS_UNREACHABLE = 226;
inline constexpr int IDS_CONNECT_FAILED = 235;
inline constexpr int IDS_LOGIN_FIELD_TOO_LONG = 252;
inline constexpr int IDS_LOGIN_ADDRESS_LOCKED = 253;  // takes the minutes left
inline constexpr int IDS_LOGIN_HELD = 254;            // takes the seconds to wait

// Start-up of the control.
inline constexpr int IDS_CLIENT_START_FAILED = 210;
inline constexpr int IDS_DISPLAY_START_FAILED = 211;
inline constexpr int IDS_LAYOUT_FAILED = 213;

// Cells, folders and searches.
inline constexpr int IDS_CELL_IN_USE = 215;
inline constexpr int IDS_NO_STORAGE_FOLDER = 216;
inline constexpr int IDS_SELECT_STATION = 217;
inline constexpr int IDS_CLOSE_CELLS_FIRST = 218;
inline constexpr int IDS_REMOVE_ALL_SEARCHES = 219;
inline constexpr int IDS_TOO_MANY_CELLS = 220;
inline constexpr int IDS_CHOOSE_FOLDER = 233;
inline constexpr int IDS_NO_VIDEO = 236;
inline constexpr int IDS_VIDEO_OPEN_FAILED = 237;
inline constexpr int IDS_RECORD_FAULT = 273;  // takes the cell and the file

// Menus of the trees and the cells, and the trees' roots.
inline constexpr int IDS_MENU_RECORD = 227;
inline constexpr int IDS_MENU_STOP_RECORD = 228;
inline constexpr int IDS_MENU_CLOSE = 229;
inline constexpr int IDS_MENU_OPEN = 231;
inline constexpr int IDS_MENU_PLAYBACK = 232;
inline constexpr int IDS_MENU_SHOW_LABELS = 238;
inline constexpr int IDS_MENU_HIDE_LABELS = 239;
inline constexpr int IDS_RECORDS_ROOT = 230;
inline constexpr int IDS_STATIONS_ROOT = 234;

// A lost station, in its tree item and its cells.
inline constexpr int IDS_LOST_SINCE = 270;       // takes the time
inline constexpr int IDS_LINK_LOST = 271;        // takes the host
inline constexpr int IDS_NO_ANSWER_SINCE = 272;  // takes the time

// Tool tips of the toolbar's buttons.
inline constexpr int IDS_TIP_LOGIN = 240;
inline constexpr int IDS_TIP_OPEN_ALL = 241;
inline constexpr int IDS_TIP_CLOSE_ALL = 242;
inline constexpr int IDS_TIP_RECORD = 243;
inline constexpr int IDS_TIP_SNAPSHOT = 244;
inline constexpr int IDS_TIP_PTZ = 245;
inline constexpr int IDS_TIP_STORAGE = 246;
inline constexpr int IDS_TIP_PLAYBACK = 247;
inline constexpr int IDS_TIP_LAYOUT_1 = 248;
inline constexpr int IDS_TIP_LAYOUT_4 = 249;
inline constexpr int IDS_TIP_LAYOUT_9 = 250;
inline constexpr int IDS_TIP_LAYOUT_16 = 251;

// Captions of the templates' labels and buttons.
inline constexpr int IDS_CAP_OK = 9000;
inline constexpr int IDS_CAP_CANCEL = 9001;
inline constexpr int IDS_CAP_HOST = 9002;
inline constexpr int IDS_CAP_USER = 9003;
inline constexpr int IDS_CAP_PASSWORD = 9004;
inline constexpr int IDS_CAP_CTRLPORT = 9005;
inline constexpr int IDS_CAP_TRANSPORT = 9006;
inline constexpr int IDS_CAP_LOGIN_TITLE = 9007;
inline constexpr int IDS_CAP_CAMERA = 9008;
inline constexpr int IDS_CAP_STATION = 9009;
inline constexpr int IDS_CAP_DAY = 9010;
inline constexpr int IDS_CAP_SEARCH = 9011;
inline constexpr int IDS_CAP_REMOVE = 9012;
inline constexpr int IDS_CAP_PLAYBACK_TITLE = 9013;
inline constexpr int IDS_CAP_PTZ_TITLE = 9014;
inline constexpr int IDS_CAP_ZOOM = 9015;
inline constexpr int IDS_CAP_LENS = 9016;
inline constexpr int IDS_CAP_FOCUS = 9017;
inline constexpr int IDS_CAP_FOLDER = 9018;
inline constexpr int IDS_CAP_BROWSE = 9019;
inline constexpr int IDS_CAP_SHOW_SETUP = 9020;
inline constexpr int IDS_CAP_STANDARD = 9021;
inline constexpr int IDS_CAP_PAL = 9022;
inline constexpr int IDS_CAP_NTSC = 9023;
inline constexpr int IDS_CAP_DISPLAY = 9024;
inline constexpr int IDS_CAP_OVERLAY = 9025;
inline constexpr int IDS_CAP_OFFSCREEN = 9026;
inline constexpr int IDS_CAP_DONT_SHOW = 9027;
inline constexpr int IDS_CAP_PROPPAGE = 9028;
inline constexpr int IDS_CAP_DEVICES = 9029;

inline constexpr int kStrings[] = {
    IDS_CONTROL_TYPE,        IDS_PROPPAGE_TYPE,        IDS_PROPPAGE_CAPTION,     IDS_HOST_NOT_FOUND,
    IDS_LOGIN_UNKNOWN_USER,  IDS_LOGIN_BAD_PASSWORD,   IDS_LOGIN_USER_DISABLED,  IDS_LOGIN_NORM_MISMATCH,
    IDS_LOGIN_ALREADY,       IDS_LOGIN_NO_FREE_SLOT,   IDS_LOGIN_FAILED,         IDS_ENTER_USER,
    IDS_ENTER_PASSWORD,      IDS_ENTER_HOST,           IDS_DDNS_UNREACHABLE,     IDS_CONNECT_FAILED,
    IDS_LOGIN_FIELD_TOO_LONG, IDS_LOGIN_ADDRESS_LOCKED, IDS_LOGIN_HELD,          IDS_CLIENT_START_FAILED,
    IDS_DISPLAY_START_FAILED, IDS_LAYOUT_FAILED,       IDS_CELL_IN_USE,          IDS_NO_STORAGE_FOLDER,
    IDS_SELECT_STATION,      IDS_CLOSE_CELLS_FIRST,    IDS_REMOVE_ALL_SEARCHES,  IDS_TOO_MANY_CELLS,
    IDS_CHOOSE_FOLDER,       IDS_NO_VIDEO,             IDS_VIDEO_OPEN_FAILED,    IDS_RECORD_FAULT,
    IDS_MENU_RECORD,         IDS_MENU_STOP_RECORD,     IDS_MENU_CLOSE,           IDS_MENU_OPEN,
    IDS_MENU_PLAYBACK,       IDS_MENU_SHOW_LABELS,     IDS_MENU_HIDE_LABELS,     IDS_RECORDS_ROOT,
    IDS_STATIONS_ROOT,       IDS_LOST_SINCE,           IDS_LINK_LOST,            IDS_NO_ANSWER_SINCE,
    IDS_TIP_LOGIN,           IDS_TIP_OPEN_ALL,         IDS_TIP_CLOSE_ALL,        IDS_TIP_RECORD,
    IDS_TIP_SNAPSHOT,        IDS_TIP_PTZ,              IDS_TIP_STORAGE,          IDS_TIP_PLAYBACK,
    IDS_TIP_LAYOUT_1,        IDS_TIP_LAYOUT_4,         IDS_TIP_LAYOUT_9,         IDS_TIP_LAYOUT_16,
    IDS_CAP_OK,              IDS_CAP_CANCEL,           IDS_CAP_HOST,             IDS_CAP_USER,
    IDS_CAP_PASSWORD,        IDS_CAP_CTRLPORT,         IDS_CAP_TRANSPORT,        IDS_CAP_LOGIN_TITLE,
    IDS_CAP_CAMERA,          IDS_CAP_STATION,          IDS_CAP_DAY,              IDS_CAP_SEARCH,
    IDS_CAP_REMOVE,          IDS_CAP_PLAYBACK_TITLE,   IDS_CAP_PTZ_TITLE,        IDS_CAP_ZOOM,
    IDS_CAP_LENS,            IDS_CAP_FOCUS,            IDS_CAP_FOLDER,           IDS_CAP_BROWSE,
    IDS_CAP_SHOW_SETUP,      IDS_CAP_STANDARD,         IDS_CAP_PAL,              IDS_CAP_NTSC,
    IDS_CAP_DISPLAY,         IDS_CAP_OVERLAY,          IDS_CAP_OFFSCREEN,        IDS_CAP_DONT_SHOW,
    IDS_CAP_PROPPAGE,        IDS_CAP_DEVICES,
};

// ---- bitmaps ---------------------------------------------------------------------------------

// The toolbar's picture buttons, released and pressed.
inline constexpr int IDB_LOGIN = 219;
inline constexpr int IDB_LOGIN_PRESSED = 220;
inline constexpr int IDB_OPEN_ALL = 221;
inline constexpr int IDB_OPEN_ALL_PRESSED = 222;
inline constexpr int IDB_CLOSE_ALL = 217;
inline constexpr int IDB_CLOSE_ALL_PRESSED = 218;
inline constexpr int IDB_RECORD = 271;
inline constexpr int IDB_RECORD_PRESSED = 268;
inline constexpr int IDB_SNAPSHOT = 249;
inline constexpr int IDB_SNAPSHOT_PRESSED = 224;
inline constexpr int IDB_PTZ = 269;
inline constexpr int IDB_PTZ_PRESSED = 270;
inline constexpr int IDB_STORAGE = 277;
inline constexpr int IDB_STORAGE_PRESSED = 278;
inline constexpr int IDB_PLAYBACK = 281;
inline constexpr int IDB_PLAYBACK_PRESSED = 280;

// The layout buttons.
inline constexpr int IDB_LAYOUT_1 = 209;
inline constexpr int IDB_LAYOUT_4 = 211;
inline constexpr int IDB_LAYOUT_9 = 213;
inline constexpr int IDB_LAYOUT_16 = 215;

// The PTZ panel's hold keys, released and pressed; zoom, lens and focus share "in" and "out".
inline constexpr int IDB_KEY_UP = 288;
inline constexpr int IDB_KEY_UP_PRESSED = 289;
inline constexpr int IDB_KEY_DOWN = 296;
inline constexpr int IDB_KEY_DOWN_PRESSED = 297;
inline constexpr int IDB_KEY_LEFT = 300;
inline constexpr int IDB_KEY_LEFT_PRESSED = 301;
inline constexpr int IDB_KEY_RIGHT = 306;
inline constexpr int IDB_KEY_RIGHT_PRESSED = 307;
inline constexpr int IDB_KEY_IN = 298;
inline constexpr int IDB_KEY_IN_PRESSED = 299;
inline constexpr int IDB_KEY_OUT = 294;
inline constexpr int IDB_KEY_OUT_PRESSED = 295;

// The PTZ panel's toggles, checked and unchecked.
inline constexpr int IDB_AUTO_CHECKED = 291;
inline constexpr int IDB_AUTO = 290;
inline constexpr int IDB_LAMP_CHECKED = 303;
inline constexpr int IDB_LAMP = 302;
inline constexpr int IDB_WIPER_CHECKED = 293;
inline constexpr int IDB_WIPER = 292;
inline constexpr int IDB_SPARE_CHECKED = 305;
inline constexpr int IDB_SPARE = 304;

inline constexpr int IDB_TOOLBOX = 1;  // the control's picture in a designer's toolbox

inline constexpr int kBitmaps[] = {
    IDB_LOGIN,         IDB_LOGIN_PRESSED,     IDB_OPEN_ALL,      IDB_OPEN_ALL_PRESSED, IDB_CLOSE_ALL,
    IDB_CLOSE_ALL_PRESSED, IDB_RECORD,        IDB_RECORD_PRESSED, IDB_SNAPSHOT,        IDB_SNAPSHOT_PRESSED,
    IDB_PTZ,           IDB_PTZ_PRESSED,       IDB_STORAGE,       IDB_STORAGE_PRESSED,  IDB_PLAYBACK,
    IDB_PLAYBACK_PRESSED, IDB_LAYOUT_1,       IDB_LAYOUT_4,      IDB_LAYOUT_9,         IDB_LAYOUT_16,
    IDB_KEY_UP,        IDB_KEY_UP_PRESSED,    IDB_KEY_DOWN,      IDB_KEY_DOWN_PRESSED, IDB_KEY_LEFT,
    IDB_KEY_LEFT_PRESSED, IDB_KEY_RIGHT,      IDB_KEY_RIGHT_PRESSED, IDB_KEY_IN,       IDB_KEY_IN_PRESSED,
    IDB_KEY_OUT,       IDB_KEY_OUT_PRESSED,   IDB_AUTO_CHECKED,  IDB_AUTO,             IDB_LAMP_CHECKED,
    IDB_LAMP,          IDB_WIPER_CHECKED,     IDB_WIPER,         IDB_SPARE_CHECKED,    IDB_SPARE,
    IDB_TOOLBOX,
};

// ---- icons (16 x 16, in the trees) -----------------------------------------------------------

inline constexpr int IDI_DEVICES_ROOT = 266;
inline constexpr int IDI_RECORDS_ROOT = 262;
inline constexpr int IDI_STATION = 263;
inline constexpr int IDI_STATION_LOST = 308;
inline constexpr int IDI_IDLE = 275;       // a camera not shown; a searched day
inline constexpr int IDI_SHOWN = 264;      // a camera or recording shown in a cell
inline constexpr int IDI_RECORDING = 265;  // a camera or recording recorded from its cell
inline constexpr int IDI_RECORD_ITEM = 261;  // a recording not shown
inline constexpr int IDI_HOUR = 284;
inline constexpr int IDI_HOUR_SPARE = 285;  // in the record tree's list, shown by no item

inline constexpr int kIcons[] = {IDI_DEVICES_ROOT, IDI_RECORDS_ROOT, IDI_STATION,     IDI_STATION_LOST, IDI_IDLE,
                                 IDI_SHOWN,        IDI_RECORDING,    IDI_RECORD_ITEM, IDI_HOUR,         IDI_HOUR_SPARE};

}  // namespace kvlres
