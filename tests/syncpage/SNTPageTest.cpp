// The Time Synchronization page: the server list read from real files (damaged and hostile
// ones too), the combo's contents and selection in the real page, the settings it writes,
// and "Adjust &Now" against chrony on loopback and against a server that never answers.
#include "SNTPage.h"

#include "Settings.h"
#include "SyncPageFixture.h"
#include "resource.h"

#include "MessagePump.h"
#include "TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using namespace syncpage;
using namespace zntest;

// Exercises the time synchronization page in two layers: the ServerList tests call
// CSNTPage::ReadServerList and a local address check directly on temporary files, while the
// SNTPageTest tests open the real property sheet. The fixture points the page at a per-test list
// file through the static CSNTPage::s_serverListPath, which must be set before any OpenSheet and
// is cleared in TearDown. Each OpenSheet callback runs while the page is live, reads or drives its
// controls with dialog messages, and closes it with OK or Cancel. Stored settings and the client
// window's request state are then checked after the sheet has gone.
std::string Sections(int count, const std::string& prefix = "s")
{
    std::string text;
    // Each section is a name, a Loc and an Adr line; for example, Sections(2) yields [s0] with
    // "Server 0" and host0.example, then [s1] with "Server 1" and host1.example.
    for (int i = 0; i < count; ++i)
        text += "[" + prefix + std::to_string(i) + "]\r\nLoc=Server " + std::to_string(i) + "\r\nAdr=host" +
                std::to_string(i) + ".example\r\n";
    return text;
}

std::string Utf16File(const std::wstring& text)
{
    // The FF FE byte order mark followed by the raw wchar_t bytes gives little-endian UTF-16,
    // because wchar_t is two bytes on Windows.
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// A count of 0 leaves the number of entries unchecked, and a null firstLoc leaves the first entry
// unchecked, so each case states only what it can predict.
struct ListCase
{
    const char* why;
    std::string bytes;
    // When true, no file is written at all, which is distinct from an empty file.
    bool missing;
    size_t count;                 // usable sections
    const wchar_t* firstLoc;      // of the first usable one, when any
    const wchar_t* firstAdr;
};

TEST(ServerList, ReadsWhatIsUsableFromAnyFile)
{
    std::string junk(4096, '\0');
    // A fixed byte pattern that is the same on every run, with NULs and high bytes mixed in: byte
    // 0 is 0 and byte 1 is 7919 mod 256, which is 239.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 256);
    // One section followed by a single 2 MB line that has no section header or key.
    const std::string big = "[big]\r\nLoc=Big\r\nAdr=big.example\r\n" + std::string(2 * 1024 * 1024, 'x') + "\r\n";
    // This is longer than the 127-character limit the loop below enforces, so the case checks only
    // that one cut entry survives.
    const std::string longValue(300, 'L');
    const ListCase cases[] = {
        {"missing file", "", true, 0, nullptr, nullptr},
        {"empty file", "", false, 0, nullptr, nullptr},
        {"ANSI", "[a]\r\nLoc=Alpha\r\nAdr= alpha.example \r\n", false, 1, L"Alpha", L"alpha.example"},
        {"UTF-16 with BOM", Utf16File(L"[a]\r\nLoc=\u00c5land\r\nAdr=aland.example\r\n"), false, 1, L"\u00c5land",
         L"aland.example"},
        {"no Adr, blank Adr, no Loc", "[a]\r\nLoc=A\r\n[b]\r\nLoc=B\r\nAdr=   \r\n[c]\r\nAdr=c.example\r\n[d]\r\nLoc=D\r\nAdr=d\r\n",
         false, 1, L"D", L"d"},
        {"values cut to 127", "[a]\r\nLoc=" + longValue + "\r\nAdr=" + longValue + "\r\n", false, 1, nullptr, nullptr},
        {"10,000 sections: only names that fit in 1024 characters", Sections(10000), false, 0, L"Server 0",
         L"host0.example"},
        {"2 MB of one line", big, false, 1, L"Big", L"big.example"},
        {"binary junk", junk, false, 0, nullptr, nullptr},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::wstring path = UniqueTempPath(L"timesvrs", L".dat");
        if (!c.missing) WriteBytes(path, c.bytes);
        const auto servers = CSNTPage::ReadServerList(path.c_str());
        // The file is deleted right after the read and before any ASSERT, so a failed case leaves
        // no temporary file behind.
        DeleteFileW(path.c_str());
        if (c.count) {
            EXPECT_EQ(c.count, servers.size());
        }
        if (c.firstLoc) {
            ASSERT_FALSE(servers.empty());
            EXPECT_STREQ(c.firstLoc, servers[0].loc);
            EXPECT_STREQ(c.firstAdr, servers[0].adr);
        }
        // These limits hold for every case, including the junk and oversized files, whatever the
        // count turned out to be.
        for (const auto& s : servers) {
            EXPECT_LE(s.loc.GetLength(), 127);
            EXPECT_LE(s.adr.GetLength(), 127);
            EXPECT_FALSE(s.loc.IsEmpty() || s.adr.IsEmpty());
        }
        // Packed one NUL after each name, s0 to s9 fill 30 characters and s10 to s99 another 360,
        // leaving 634 for about 126 five-character names, about 226 in all, inside these bounds.
        if (c.bytes == Sections(10000)) {
            // "[sN]" names of 3 to 6 characters: well under 300 fit, never a cut one.
            EXPECT_GT(servers.size(), 150u);
            EXPECT_LT(servers.size(), 300u);
        }
    }
}

// A public server's address: a dotted IPv4 address, or a host name of letters, digits and
// hyphens under a top-level name that is not all digits and not one reserved for
// documentation, tests or the local network.
bool IsPublicAddress(std::wstring adr)
{
    // Lowercasing first lets the reserved-name comparisons below match any letter case, such as
    // a.INVALID.
    CharLowerBuffW(&adr[0], static_cast<DWORD>(adr.size()));
    // The list starts with one empty label and each dot opens another, so "a..org" and the
    // trailing dot in "ntp.org." leave empty labels that are rejected further down.
    std::vector<std::wstring> labels(1);
    for (wchar_t ch : adr) {
        if (ch == L'.') labels.emplace_back();
        else labels.back() += ch;
    }
    auto digits = [](const std::wstring& label) {
        return !label.empty() && label.size() <= 3 && label.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    if (labels.size() == 4 && std::all_of(labels.begin(), labels.end(), digits))
        return std::all_of(labels.begin(), labels.end(), [](const std::wstring& l) { return std::stoi(l) <= 255; });
    // A single label such as "ntp" or "localhost" is rejected here, as is any name longer than 253
    // characters.
    if (labels.size() < 2 || adr.size() > 253) return false;
    for (const std::wstring& label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') return false;
        // Underscores and spaces fall outside this set, which rejects a_b.org and "time
        // server.org".
        if (label.find_first_not_of(L"abcdefghijklmnopqrstuvwxyz0123456789-") != std::wstring::npos) return false;
    }
    const std::wstring& top = labels.back();
    const std::wstring& second = labels[labels.size() - 2];
    // An all-digit top label means a dotted number that did not qualify as IPv4, such as "1.2.3".
    if (top.find_first_not_of(L"0123456789") == std::wstring::npos) return false;
    for (const wchar_t* reserved : {L"example", L"invalid", L"test", L"localhost", L"local"})
        if (top == reserved) return false;
    // This rejects the example.com, example.net and example.org names while still allowing example
    // as a deeper label, as in pool.ntp.example.org.
    return !(second == L"example" && (top == L"com" || top == L"net" || top == L"org"));
}

TEST(ServerList, PublicAddressCheck)
{
    const struct { const wchar_t* adr; bool public_; } cases[] = {
        {L"pool.ntp.org", true}, {L"time-a-g.nist.gov", true}, {L"0.pool.ntp.org", true}, {L"192.0.2.10", true},
        {L"pool.ntp.example", false}, {L"ntp.example.org", false}, {L"a.INVALID", false}, {L"x.test", false},
        {L"localhost", false}, {L"ntp.localhost", false}, {L"clock.local", false}, {L"ntp", false},
        {L"1.2.3.256", false}, {L"1.2.3", false}, {L"a..org", false}, {L"-a.org", false}, {L"a_b.org", false},
        {L"ntp.org.", false}, {L"time server.org", false},
    };
    // Printing the address identifies which row failed.
    for (const auto& c : cases) EXPECT_EQ(c.public_, IsPublicAddress(c.adr)) << Utf8(c.adr);
}

// The list beside the built program is the shipped one, and the page reads every server of
// it: none cut by the section-name buffer, none dead for a reserved or malformed address.
TEST(ServerList, TheShippedListIsUsable)
{
    // Both variables must hold slash-separated folder paths, one for the build output and one for
    // the source tree.
    const char* bin = getenv("ZARNOCK_TEST_BIN");
    const char* src = getenv("ZARNOCK_TEST_SRC");
    ASSERT_TRUE(bin && src);
    // The characters are widened one for one, which assumes an ASCII folder; for example, "/b/out"
    // with "\timesvrs.dat" becomes "Z:\b\out\timesvrs.dat".
    auto windowsPath = [](const char* folder, const wchar_t* file) {
        std::wstring path(folder, folder + strlen(folder));
        for (auto& ch : path) if (ch == L'/') ch = L'\\';
        return L"Z:" + path + file;
    };
    const std::wstring path = windowsPath(bin, L"\\timesvrs.dat");
    // The built copy must match the source copy byte for byte, so the checks below cover the list
    // that ships.
    ASSERT_EQ(ReadBytes(windowsPath(src, L"\\clock\\res\\timesvrs.dat")), ReadBytes(path));

    std::vector<wchar_t> names(65536);
    const DWORD length = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path.c_str());
    size_t sections = 0;
    // Names come back NUL-separated and the walk stops at an empty name or at the returned length;
    // for example, "a\0bc\0\0" counts 2 sections.
    for (DWORD i = 0; i < length && names[i]; i += static_cast<DWORD>(wcslen(&names[i])) + 1) ++sections;

    const auto servers = CSNTPage::ReadServerList(path.c_str());
    EXPECT_GE(servers.size(), 40u);
    // Counting the sections independently with the large buffer exposes any section the page's
    // reader drops.
    EXPECT_EQ(sections, servers.size()) << "sections the page does not read";
    std::set<std::wstring> seen;
    for (const auto& s : servers) {
        EXPECT_TRUE(IsPublicAddress(s.adr.GetString())) << Utf8(s.adr.GetString());
        CString lower = s.adr;
        lower.MakeLower();
        // The set holds lowercased addresses, so the same host differing only in case counts as a
        // duplicate.
        EXPECT_TRUE(seen.insert(lower.GetString()).second) << "twice: " << Utf8(s.adr.GetString());
    }
}

class SNTPageTest : public ClockFixture
{
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        listPath = UniqueTempPath(L"timesvrs", L".dat");
        // The static holds a pointer into listPath's buffer, so listPath must not change while a
        // page can read it, and TearDown clears the pointer before the string is destroyed.
        CSNTPage::s_serverListPath = listPath.c_str();
    }
    void TearDown() override
    {
        CSNTPage::s_serverListPath = nullptr;
        DeleteFileW(listPath.c_str());
        ClockFixture::TearDown();
    }
    // Texts are read into 256-character buffers, so every item in these tests is expected to be
    // shorter than that.
    static std::vector<std::wstring> ComboItems(HWND page)
    {
        std::vector<std::wstring> items;
        const int n = static_cast<int>(SendDlgItemMessageW(page, IDC_SNTP_SERVER, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t text[256] = L"";
            SendDlgItemMessageW(page, IDC_SNTP_SERVER, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    static std::vector<std::wstring> ListLines(HWND page)
    {
        std::vector<std::wstring> lines;
        const int n = static_cast<int>(SendDlgItemMessageW(page, IDC_SNTP_LOG, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t text[512] = L"";
            SendDlgItemMessageW(page, IDC_SNTP_LOG, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        return lines;
    }
    // Returns CB_ERR (-1) when nothing is selected.
    static int Selected(HWND page) { return static_cast<int>(SendDlgItemMessageW(page, IDC_SNTP_SERVER, CB_GETCURSEL, 0, 0)); }

    std::wstring listPath;
};

// A selected value of -2 checks only that some real server (index above 0) is chosen, for cases
// where the combo's own sorting decides the position.
struct SelectionCase
{
    const char* why;
    const char* file;
    const wchar_t* svr;
    std::vector<std::wstring> items;
    int selected;
    const wchar_t* address;
};

TEST_F(SNTPageTest, ListsTheServersAndSelectsTheStoredOne)
{
    const char* twoServers = "[b]\r\nLoc=Beta\r\nAdr=de.pool.ntp.example\r\n[a]\r\nLoc=Alpha\r\nAdr=alpha.example\r\n";
    const SelectionCase cases[] = {
        {"stored server in the file under another letter case", twoServers, L"DE.Pool.NTP.example",
         {L" [ Do not synchronize ]", L"Alpha", L"Beta"}, 2, L"de.pool.ntp.example"},
        {"stored server not in the file: shown as itself", twoServers, L"10.1.2.3",
         {L" [ Do not synchronize ]", L"10.1.2.3", L"Alpha", L"Beta"}, 1, L"10.1.2.3"},
        {"nothing stored", twoServers, nullptr, {L" [ Do not synchronize ]", L"Alpha", L"Beta"}, 0, L""},
        {"missing file and a stored server", nullptr, L"ntp.example", {L" [ Do not synchronize ]", L"ntp.example"}, 1,
         L"ntp.example"},
        {"texts that may sort before the first item stay after it",
         "[x]\r\nLoc=!!first\r\nAdr=x.example\r\n[y]\r\nLoc=[ \r\nAdr=y.example\r\n", L"x.example",
         {L" [ Do not synchronize ]", L"[", L"!!first"}, -2, L"x.example"},
        {"the same text twice: the one whose address is stored",
         "[p]\r\nLoc=Same\r\nAdr=p.example\r\n[q]\r\nLoc=Same\r\nAdr=q.example\r\n", L"q.example",
         {L" [ Do not synchronize ]", L"Same", L"Same"}, -2, L"q.example"},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The file is removed between cases so the missing-file case really finds none, and a null
        // server clears the stored setting.
        DeleteFileW(listPath.c_str());
        if (c.file) WriteBytes(listPath, c.file);
        if (c.svr) WriteSettingString(Setting::kSVR, c.svr);
        else WriteSettingString(Setting::kSVR, nullptr);
        std::vector<std::wstring> items;
        int selected = -1;
        std::wstring address;
        bool adjustEnabled = true;
        // The callback captures by reference and copies out everything needed, because the
        // controls no longer exist once the sheet closes.
        OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
            items = ComboItems(page);
            selected = Selected(page);
            address = GetItemText(page, IDC_SNTP_ADDRESS);
            adjustEnabled = IsItemEnabled(page, IDC_SNTP_ADJUST_NOW);
            Press(sheet, PSBTN_CANCEL);
        });
        // Leading blanks are kept; the combo's own order of the rest is the system's.
        std::vector<std::wstring> sortedItems(items.begin() + (items.empty() ? 0 : 1), items.end());
        std::vector<std::wstring> expected(c.items.begin() + 1, c.items.end());
        std::sort(sortedItems.begin(), sortedItems.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(c.items[0], items[0]);
        EXPECT_EQ(expected, sortedItems);
        if (c.selected >= 0) {
            EXPECT_EQ(c.selected, selected);
        } else {
            EXPECT_GT(selected, 0);
        }
        EXPECT_EQ(std::wstring(c.address), address);
        // Adjust Now is enabled exactly when a real server is selected; index 0 and no selection
        // both disable it.
        EXPECT_EQ(selected > 0, adjustEnabled);
    }
}

TEST_F(SNTPageTest, IntervalIsShownInRangeAndOkWritesWhatThePageShows)
{
    WriteBytes(listPath, "[a]\r\nLoc=Alpha\r\nAdr=alpha.example\r\n");
    // The shown interval is clamped to 1 through 24: a stored 0 shows 1, a stored 100 shows 24,
    // and 7 is kept.
    struct Case { int stored; const wchar_t* shown; } cases[] = {{0, L"1"}, {100, L"24"}, {7, L"7"}};
    for (const Case& c : cases) {
        WriteSettingInt(Setting::kAHR, c.stored);
        std::wstring shown;
        OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
            shown = GetItemText(page, IDC_SNTP_INTERVAL);
            Press(sheet, PSBTN_CANCEL);
        });
        EXPECT_EQ(std::wstring(c.shown), shown) << c.stored;
    }

    // "Do not synchronize" disables the page and OK stores an empty server.
    WriteSettingString(Setting::kSVR, L"alpha.example");
    WriteSettingInt(Setting::kNOD, 1);
    bool enabledAfter = true, intervalEnabled = true;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        SetCheck(page, IDC_SNTP_AUTOMATIC, true);
        SetItemText(page, IDC_SNTP_INTERVAL, L"5");
        SetCheck(page, IDC_SNTP_MSO, true);
        // BM_CLICK toggles the box and sends the page its click notification, which flips the
        // stored value of 1 to the 0 checked below.
        SendDlgItemMessageW(page, IDC_SNTP_LAN, BM_CLICK, 0, 0);
        SelectCombo(page, IDC_SNTP_SERVER, 0);
        enabledAfter = IsItemEnabled(page, IDC_SNTP_ADJUST_NOW) || IsItemEnabled(page, IDC_SNTP_LOG) ||
                       IsItemEnabled(page, IDC_SNTP_LAN) || IsItemEnabled(page, IDC_SNTP_AUTOMATIC);
        intervalEnabled = IsItemEnabled(page, IDC_SNTP_INTERVAL);
        // The page is pressed OK while its controls are disabled; the checks below show that the
        // changes made before then are still written.
        Press(sheet, PSBTN_OK);
    });
    EXPECT_FALSE(enabledAfter);
    EXPECT_FALSE(intervalEnabled);
    EXPECT_EQ(L"", std::wstring(GetSettingString(Setting::kSVR)));
    EXPECT_EQ(1, GetSettingInt(Setting::kATA));
    EXPECT_EQ(5, GetSettingInt(Setting::kAHR));
    EXPECT_EQ(1, GetSettingInt(Setting::kMSO));
    EXPECT_EQ(0, GetSettingInt(Setting::kNOD));

    // No range check on the typed interval: a negative one is stored as 24.
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        SelectCombo(page, IDC_SNTP_SERVER, 1);
        // The next selection re-enables the page so the typed value is read on OK.
        SetItemText(page, IDC_SNTP_INTERVAL, L"-3");
        Press(sheet, PSBTN_OK);
    });
    EXPECT_EQ(24, GetSettingInt(Setting::kAHR));
}

// "Adjust &Now" against chrony: the client's progress lines in the list box, the sync log's
// line, and "&Clear Log" deleting that log.
TEST_F(SNTPageTest, AdjustNowAgainstChronyFillsTheListAndTheSyncLog)
{
    const std::wstring address = ChronyAddress();
    ASSERT_FALSE(address.empty());
    // The list holds only the loopback chrony server, so index 1 in the combo selects it.
    WriteBytes(listPath, "[c]\r\nLoc=Chrony on loopback\r\nAdr=" + Utf8(address) + "\r\n");
    const std::wstring logPath(CSNTPage::SyncLogPath());
    // The log is deleted first so the text found later can only come from this run.
    DeleteFileW(logPath.c_str());
    std::vector<std::wstring> lines;
    std::string logText;
    bool logGone = false;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        SelectCombo(page, IDC_SNTP_SERVER, 1);
        Click(page, IDC_SNTP_ADJUST_NOW);
        // The client's last line ("Synchronization disabled") comes first.
        WaitFor([&] { return ListLines(page).size() >= 3; }, 12000);
        lines = ListLines(page);
        logText = ReadBytes(logPath);
        Click(page, IDC_SNTP_CLEAR_LOG);
        logGone = WaitFor([&] { return !FileExists(logPath); }, 3000);
        Press(sheet, PSBTN_CANCEL);
    });
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(L"Synchronization disabled", lines[0]);
    EXPECT_EQ(L"Started", lines[1]);
    EXPECT_EQ(0u, lines[2].rfind(L"Synchronized : ", 0)) << Utf8(lines[2]);
    EXPECT_NE(std::string::npos, logText.find("Time Synchronized to Host '" + Utf8(address) + "' : ")) << logText;
    // The recorder must report exactly one set after a single synchronization.
    EXPECT_EQ(1, recorder.sets);
    EXPECT_TRUE(logGone);
    // Opening the page again shows the client's last line first.
    std::vector<std::wstring> again;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        again = ListLines(page);
        Press(sheet, PSBTN_CANCEL);
    });
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(lines[2], again[0]);
}

// A server that never answers: the sheet stays responsive while the query runs, closing it
// mid-query detaches the list box, the query ends on its own, and Cancel put the stored
// (empty) server back into the client.
TEST_F(SNTPageTest, AdjustNowNeverBlocksAndCancelDuringTheQueryIsSafe)
{
    // Nothing on loopback answers at this address, so the query can end only by its own timeout.
    WriteBytes(listPath, "[s]\r\nLoc=Silent\r\nAdr=127.3.3.3\r\n");
    CSNTPWnd* sntp = clock->GetSntpWnd();
    bool running = false, answered = false;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        SelectCombo(page, IDC_SNTP_SERVER, 1);
        Click(page, IDC_SNTP_ADJUST_NOW);
        running = WaitFor([&] { return sntp->IsRequestRunning(); }, 3000);
        DWORD_PTR result = 0;
        // The call succeeds only if the page's thread handles WM_NULL within one second, which
        // shows the query does not hold the interface thread.
        answered = SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
        Press(sheet, PSBTN_CANCEL);
    });
    EXPECT_TRUE(running);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(sntp->IsRequestRunning()) << "the query goes on after the sheet";
    // Messages keep being pumped after the sheet closes, because the client ends its query through
    // its own messages.
    EXPECT_TRUE(PumpUntil([&] { return !sntp->IsRequestRunning(); }, 15000));
    EXPECT_EQ(0, sntp->m_strStatus.Find(L"Failed : timeout")) << Utf8(std::wstring(sntp->m_strStatus));
    // With the stored empty server back in the client after Cancel, a manual sync must not start a
    // request.
    sntp->SyncNow(FALSE);
    EXPECT_FALSE(sntp->IsRequestRunning()) << "Cancel left the page's server in the client";
}

// "Adjust &Now" while a scheduled query runs: the page says the clock is busy, changes
// nothing in that query, and does not show its result as the page's own.
TEST_F(SNTPageTest, AdjustNowWhileAQueryRunsSaysBusyAndLeavesThatQueryAlone)
{
    WriteBytes(listPath, "[o]\r\nLoc=Other\r\nAdr=127.3.3.4\r\n");
    CSNTPWnd* sntp = clock->GetSntpWnd();
    // A query to a silent address starts before the page opens, standing in for a scheduled one
    // that is already running.
    sntp->Synchronize("127.3.3.3", 123, FALSE);
    ASSERT_TRUE(sntp->IsRequestRunning());
    std::vector<std::wstring> lines, after;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        // The line count is taken before the click so the wait below detects just the page's new
        // message.
        const size_t before = ListLines(page).size();
        SelectCombo(page, IDC_SNTP_SERVER, 1);
        SetCheck(page, IDC_SNTP_MSO, true);
        Click(page, IDC_SNTP_ADJUST_NOW);
        WaitFor([&] { return ListLines(page).size() > before; }, 3000);
        lines = ListLines(page);
        // Once the offset is raised, the running query is expected to end within the 5-second wait
        // below; the offset is reset after the sheet closes.
        recorder.tickOffset = 10000;
        WaitFor([&] { return !sntp->IsRequestRunning(); }, 5000);
        // Answered once the client's timer message (which ends the query) has returned.
        SendMessageW(page, WM_NULL, 0, 0);
        after = ListLines(page);
        Press(sheet, PSBTN_CANCEL);
    });
    recorder.tickOffset = 0;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(L"Busy with another synchronization: please try again in a few seconds", lines.back());
    // The list must be unchanged after the other query ends, so its result never reaches the page.
    EXPECT_EQ(lines, after) << "the other query's result is not the page's";
    EXPECT_FALSE(sntp->IsRequestRunning());
}

// A stored server of more than 255 characters reads back whole: OK without a change leaves
// the client's schedule alone (a restart would set the periodic timer again).
TEST_F(SNTPageTest, OkWithALongStoredServerAndNoChangeLeavesTheScheduleAlone)
{
    // At 308 characters, the name is longer than any 255-character buffer.
    const std::wstring name = std::wstring(300, L'n') + L".example";
    WriteSettingString(Setting::kSVR, name.c_str());
    WriteSettingInt(Setting::kATA, 1);
    CSNTPWnd* sntp = clock->GetSntpWnd();
    // Loading with automatic adjustment on sets timer 18, and killing it here must succeed; if OK
    // restarts the schedule, the timer exists again and the later KillTimer returns nonzero.
    sntp->LoadOptions(TRUE);
    ASSERT_TRUE(KillTimer(sntp->m_hWnd, 18));
    std::wstring address;
    OpenSheet(COptionsSheet::kTimeSyncPage, [&](DWORD, HWND sheet, HWND page) {
        address = GetItemText(page, IDC_SNTP_ADDRESS);
        Press(sheet, PSBTN_OK);
    });
    EXPECT_EQ(name, address);
    EXPECT_FALSE(KillTimer(sntp->m_hWnd, 18)) << "OK restarted the schedule";
    // The full name must also survive being written back by OK.
    EXPECT_EQ(name, std::wstring(GetSettingString(Setting::kSVR)));
}

} // namespace
