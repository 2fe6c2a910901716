/*
 * Connects a remote site: works out the addresses behind its host name and whether each is reached
 * directly or through a SOCKS proxy, opens the sockets, and lends out pooled connections.
 * setAddressInfo fills the address list and then calls selectAddress, which marks one entry as
 * tried and prepares the socket address and the SOCKS requests; connectToSite relies on both
 * having run. When an attempt ends with an error text, operationFinished selects the next untried
 * entry and launches again. The address list, socket address, request buffers, pool reference and
 * current descriptor are read and written under addressLock_.
 */
#include "tessaray/model/TYRemoteFileSystemRep.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/net/Resolver.h"
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace tessaray {

namespace {

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// The machine's networks, read once; a test may replace them.
std::mutex masksLock;
std::optional<TYNetworkAddressList> masks;

// Guards resolver, which hostResolver may replace while another thread is looking a name up.
std::mutex resolverLock;
TYRemoteFileSystemRep::Resolver resolver;

std::vector<platform::net::Address> lookUp(const std::string& name) {
    TYRemoteFileSystemRep::Resolver use;
    {
        // The resolver is copied under the lock and called after it is released, so a slow lookup
        // does not hold up hostResolver or other lookups.
        std::lock_guard guard(resolverLock);
        use = resolver;
    }
    // An installed resolver gets the name as it stands and replaces the platform lookup entirely;
    // with none installed, only IPv4 addresses are asked for.
    if (use) return use(name);
    return platform::net::lookupHost(localString(name), platform::net::Family::IPv4);
}

// An integer setting of the site document: decimal text (or a number).
std::optional<int> documentInteger(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    // A missing or null entry answers nullopt rather than 0, so loadDictValues can tell "not set"
    // from a number and keep the present value.
    if (it == dict.end() || it->second.isNull()) return std::nullopt;
    if (it->second.isString()) return intValue(it->second.asString());
    return static_cast<int>(it->second.integerValue());
}

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can be.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const platform::Selector& shutdownSelector() {
    // Built once, on first use, and shared afterwards; unload hands it to the pool as the message
    // that ends the connections.
    static const platform::Selector selector =
        platform::Selector::method<ZNFileHandle>("shutdownConnection", &ZNFileHandle::shutdownConnection);
    return selector;
}

}   // namespace

// ---- life ----------------------------------------------------------------------------------------------

TYRemoteFileSystemRep::TYRemoteFileSystemRep() : fileHandles_(platform::make<ZNRevolvingArray>()) {}

// The pool, and with it every pooled connection, goes with the site.
TYRemoteFileSystemRep::~TYRemoteFileSystemRep() = default;

platform::Ref<TYRemoteFileSystemRep> TYRemoteFileSystemRep::me() { return selfAs<TYRemoteFileSystemRep>(); }

bool TYRemoteFileSystemRep::init() {
    // When the base class refuses, the pool made by the constructor stays in place and no limits
    // are read.
    if (!TYFileSystemRep::init()) return false;
    // A fresh pool replaces the constructor's, this time with the site as its delegate, so that
    // the pool can turn to the site for new objects and for judging old ones.
    auto pool = platform::make<ZNRevolvingArray>();
    pool->delegate(std::dynamic_pointer_cast<TYRevolvingObjectOwnerProtocol>(self()));
    {
        std::lock_guard guard(addressLock_);
        fileHandles_ = pool;
        _currentFD = -1;
    }
    // The limits are stored in the pool, not in the site, so they can be set only after the new
    // pool is in place; set earlier they would land on the discarded one. A default of 0 or less
    // is ignored by both setters.
    maxPersistentConnections(static_cast<int>(defaults().integer("TYMaxPersistentConnections")));
    maxConnections(static_cast<int>(defaults().integer("TYMaxConnections")));
    return true;
}

// Settings of the site document override the limits that init took from the user defaults; a
// setting that is absent leaves the current one alone.
void TYRemoteFileSystemRep::loadDictValues(const platform::Dictionary& dict) {
    {
        std::lock_guard guard(addressLock_);
        // Wipes the prepared connect request; selectAddress builds a new one before a connection
        // through the proxy.
        socksLoginBuffer_.fill(0);
    }
    if (auto v = documentInteger(dict, "TYMaxConnections")) maxConnections(*v);
    if (auto v = documentInteger(dict, "TYMaxPersistentConnections")) maxPersistentConnections(*v);
    if (auto v = documentInteger(dict, "TYPersistentConnTimeout")) persistentConnTimeout(*v);
    TYFileSystemRep::loadDictValues(dict);
}

// The limits are written as decimal text, the form documentInteger reads back in loadDictValues.
// When the base class has no state to give, the three limits still go out in a dictionary of their
// own.
std::optional<platform::Dictionary> TYRemoteFileSystemRep::stateDict() {
    auto dict = TYFileSystemRep::stateDict();
    if (!dict) dict = platform::Dictionary{};
    (*dict)["TYMaxConnections"] = std::to_string(maxConnections());
    (*dict)["TYMaxPersistentConnections"] = std::to_string(maxPersistentConnections());
    (*dict)["TYPersistentConnTimeout"] = std::to_string(persistentConnTimeout());
    return dict;
}

// Forgets the addresses and tells the pool to shut its connections down. With the list gone,
// nextAddress answers null, so a failure that arrives late does not start another attempt.
void TYRemoteFileSystemRep::unload() {
    platform::Ref<ZNRevolvingArray> pool;
    bool hadAddresses = false;
    {
        std::lock_guard guard(addressLock_);
        hadAddresses = networkAddresses_.has_value();
        networkAddresses_.reset();
        // The pool reference is taken under the lock but used after it, so the terminate message
        // runs without addressLock_ held and can reach methods that lock it.
        pool = fileHandles_;
    }
    // The list serves as the sign that the site had been set up. It was reset above, so a second
    // unload skips the terminate message.
    if (hadAddresses && pool) pool->terminateWithMessage(shutdownSelector());
    TYFileSystemRep::unload();
}

// Only InitSite is passed on to the base class; any other code fails here with returnObject left
// untouched.
TYRetCode TYRemoteFileSystemRep::executeThreadCommand(const std::string& key, TYOpCode op,
                                                      const platform::Ref<platform::Object>& arg,
                                                      platform::Ref<platform::Object>* returnObject) {
    if (op == TYOpCode::InitSite) return TYFileSystemRep::executeThreadCommand(key, op, arg, returnObject);
    return TYRetCode::Failed;
}

// Decides whether a failed attempt is final. While an untried address is left, the failure is not
// passed to the base class; the next address is selected and a new connection launched instead.
// Each retry uses up one entry, so the chain ends when the list does, and the last failure is then
// reported as usual.
void TYRemoteFileSystemRep::operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                              TYRetCode retCode) {
    assertMainThread("TYRemoteFileSystemRep::operationFinished");
    // Only an error text leads to a retry. A name that the proxy resolves has no address list to
    // walk, and a terminated site must not connect again. nextAddress only looks here;
    // selectAddress does the marking.
    if (retCode == TYRetCode::ErrorText && !needHostNameResolution() && nextAddress() && !hasTerminated()) {
        // Holds a reference to the site while its row is removed and until the new connection has
        // been launched.
        auto keep = me();
        if (auto problem = selectAddress()) {
            // The next address cannot be prepared (the proxy settings are
            // incomplete): the retry stops and the failure carries that text.
            const platform::Value& value = platform::unbox(data);
            // The first failure's text comes first and the new problem follows on its own line, so
            // the user sees both; data that is not text counts as empty.
            std::string text = value.isString() ? value.asString() : std::string();
            if (!text.empty()) text += "\n";
            text += *problem;
            TYFileSystemRep::operationFinished(key, platform::box(text), retCode);
            return;
        }
        platform::log(3, className(),
                      "operationFinished:data:retCode:", "trying the next address of " + remoteHostName());
        // The failed attempt's row goes; the new attempt has its own.
        removeProgressBar();
        if (auto panel = tyGlobals().processPanelManager; panel && !key.empty())
            if (auto cell = panel->processCellWithKey(key)) panel->removeProcessCell(cell);
        if (auto controller = tyGlobals().appDelegate) controller->launchNewConnection(keep);
        return;
    }
    TYFileSystemRep::operationFinished(key, data, retCode);
}

// ---- class state ------------------------------------------------------------------------------------

TYNetworkAddressList TYRemoteFileSystemRep::localAddressMasks() {
    // The lock is held while the networks are read, so two threads asking at once do not both read
    // them.
    std::lock_guard guard(masksLock);
    // Read on first use and kept: a network that comes up later is not seen until the list is
    // reset.
    if (!masks) masks = getLocalAddressMasks();
    return *masks;
}

// Passing nullopt empties the cache, and the next call of the getter reads the machine's networks
// again.
void TYRemoteFileSystemRep::localAddressMasks(std::optional<TYNetworkAddressList> list) {
    std::lock_guard guard(masksLock);
    masks = std::move(list);
}

// An empty function brings the platform lookup back, since lookUp tests it before calling.
void TYRemoteFileSystemRep::hostResolver(Resolver use) {
    std::lock_guard guard(resolverLock);
    resolver = std::move(use);
}

// ---- addresses ------------------------------------------------------------------------------------------

int TYRemoteFileSystemRep::isIPMask(const std::string& text) {
    // Only the text before the first white space counts, so "10.1 office" passes as "10.1". Empty
    // text, or text that begins with white space, answers 0.
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end])) ++end;
    if (end == 0) return 0;
    // Digits and dots are all that is checked, not the number of parts or their range;
    // isDottedQuad is the strict test.
    for (std::size_t i = 0; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '.') return 0;
    return 1;
}

// Answers 1 only for a full four-part address. readTwoParts is set apart from that answer: "10.0"
// returns 0 but sets it to 1, because two parts were read before the text ran out.
int TYRemoteFileSystemRep::isDottedQuad(const std::string& text, int* readTwoParts) {
    // Read as a scanner that skips white space reads it: text up to a dot
    // (three times, each followed by its dot), then a decimal integer, then
    // nothing.
    std::size_t pos = 0;
    auto skip = [&] {
        while (pos < text.size() && isSpace(text[pos])) ++pos;
    };
    auto upToDot = [&](std::string& out) {
        skip();
        // An empty part fails: in "10..0.1" the second part would start on a dot, so the scan
        // stops with only one part read.
        if (pos >= text.size() || text[pos] == '.') return false;
        const std::size_t dot = text.find('.', pos);
        const std::size_t end = dot == std::string::npos ? text.size() : dot;
        out = text.substr(pos, end - pos);
        pos = end;
        return true;
    };
    auto dot = [&] {
        skip();
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            return true;
        }
        return false;
    };
    std::string parts[3];
    int read = 0;
    bool ok = upToDot(parts[0]) && dot();
    if (ok) ok = upToDot(parts[1]);
    if (ok) read = 1;
    // Written before the rest is scanned, so the caller learns about two parts even when the
    // function answers 0 further down.
    if (readTwoParts) *readTwoParts = read;
    ok = ok && dot() && upToDot(parts[2]) && dot();
    if (!ok) return 0;
    // The last part: an optionally signed decimal integer and nothing after.
    skip();
    std::size_t start = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t digits = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    // A sign alone, or a last part that does not start with a digit, is refused; this also keeps
    // std::stoll from throwing on text without a number.
    if (pos == digits) return 0;
    const std::string last = text.substr(start, pos - start);
    skip();
    if (pos != text.size()) return 0;
    auto inRange = [](long long v) { return v >= 0 && v <= 255; };
    for (const auto& part : parts)
        if (!inRange(intValue(part))) return 0;
    // The length test comes first and bounds what std::stoll gets: at most six characters with the
    // sign, far from overflowing. "256" is short enough but fails the range.
    if (last.size() > 6 || !inRange(std::stoll(last))) return 0;
    if (readTwoParts) *readTwoParts = 1;
    return 1;
}

// Besides testing the host name, this splits a port typed into it. With no port set,
// "ftp.example.com:2121" becomes host "ftp.example.com" and port 2121. getRemoteAddresses calls it
// for this effect alone.
int TYRemoteFileSystemRep::isIPAddress(int* readTwoParts) {
    std::string host = remoteHostName();
    const auto colon = host.find(':');
    // A port that is already set wins: the name is then left whole, colon included.
    if (remoteHostPort() == 0 && colon != std::string::npos) {
        const std::string portText = host.substr(colon + 1);
        host.resize(colon);
        remoteHostName(host);
        const int port = intValue(portText);
        // A port outside 1 to 65535 is dropped although the name has already been cut; the port
        // stays 0 and selectAddress falls back on the protocol's default.
        if (port > 0 && port <= 65535) remoteHostPort(static_cast<std::uint16_t>(port));
    }
    return isDottedQuad(host, readTwoParts);
}

// Takes the address either as a number in network byte order or, when that is 0, as text to
// convert. With neither given the answer is 0.
int TYRemoteFileSystemRep::isLocalAddress(const std::string& text, std::uint32_t address) const {
    if (address == 0) {
        if (text.empty()) return 0;
        address = inetAddr(text);
    }
    for (const auto& network : localAddressMasks())
        if (network->isSameNetworkAddress(address)) return 1;
    return 0;
}

std::vector<std::string> TYRemoteFileSystemRep::noSocksDomains() {
    const platform::Value value = defaults().object("TYNoSocksDomains");
    platform::Value list = value;
    // The setting may be an array or the text of a property list. Text that does not parse becomes
    // a null value and ends as an empty list, meaning no exceptions to the proxy.
    if (value.isString()) {
        if (value.asString().empty()) return {};
        auto parsed = platform::PropertyList::fromText(value.asString());
        list = parsed ? *parsed : platform::Value();
    }
    std::vector<std::string> entries;
    if (!list.isArray()) return entries;
    for (const auto& entry : list.asArray())
        if (entry.isString() && !entry.asString().empty()) entries.push_back(entry.asString());
    return entries;
}

bool TYRemoteFileSystemRep::domainEntryMatches(const std::string& entry, const std::string& text, bool isIP) {
    // Whole trailing labels (names) or octets (addresses): "example.com"
    // matches "example.com" and "a.example.com", not "badexample.com".
    std::string e = isIP ? entry : lower(entry);
    std::string t = isIP ? text : lower(text);
    while (!e.empty() && isSpace(e.back())) e.pop_back();
    // One leading dot is optional, so ".example.com" and "example.com" mean the same. An entry
    // that is empty after trimming matches nothing, rather than everything.
    if (!e.empty() && e.front() == '.') e.erase(0, 1);
    if (e.empty() || e.size() > t.size()) return false;
    if (t.compare(t.size() - e.size(), e.size(), e) != 0) return false;
    // The suffix must start at a label border. For "a.example.com" the character before the suffix
    // is a dot and it matches; for "badexample.com" it is "d" and it does not.
    return t.size() == e.size() || t[t.size() - e.size() - 1] == '.';
}

// The proxy is the rule and direct access the exception: 0 comes back only for an address on a
// local network, when the user allows that, or for a matching TYNoSocksDomains entry.
int TYRemoteFileSystemRep::needProxyForAddress(const std::string& text, int isIP) const {
    if (isIP && defaults().boolean("TYNoSocksOnLocalNetwork") && isLocalAddress(text, 0)) return 0;
    for (const auto& entry : noSocksDomains()) {
        // Entries made of digits and dots are held against addresses only, the others against
        // names only.
        if ((isIPMask(entry) != 0) != (isIP != 0)) continue;
        if (domainEntryMatches(entry, text, isIP != 0)) return 0;
    }
    return 1;
}

bool TYRemoteFileSystemRep::compareAddresses(const platform::Ref<TYNetworkAddress>& a,
                                             const platform::Ref<TYNetworkAddress>& b) {
    // Direct entries sort before proxied ones, and local before distant within each group: ranks 0
    // and 1 are direct, 2 and 3 go through the proxy.
    auto rank = [](const platform::Ref<TYNetworkAddress>& x) {
        if (!x->needProxy()) return x->isLocal() ? 0 : 1;
        return x->isLocal() ? 2 : 3;
    };
    return rank(a) < rank(b);
}

// Fills the address list, or leaves the name to the proxy by setting needHostNameResolution. Mode
// 2 does not look the name up here; mode 1 reports a failed lookup through error; any other mode
// falls back on the proxy when the lookup fails. Direct connections force mode 1, since no proxy
// is there to resolve for them.
void TYRemoteFileSystemRep::getRemoteAddresses(int mode, std::string* error) {
    (void)isIPAddress();
    const std::string target =
        defaults().boolean("TYUseFirewallToolkit") ? defaults().string("TYFTPProxyServer") : remoteHostName();
    {
        std::lock_guard guard(addressLock_);
        // Kept because the target may be the FTP proxy instead of the site's own host;
        // socksConnectRequest must name the same machine that was chosen here.
        connectionTarget_ = target;
    }
    const bool socks = defaults().boolean("TYUseSocksProxy");
    bool allDirect = false;
    bool thisMachine = false;
    auto store = [this](TYNetworkAddressList list) { networkAddresses(std::move(list)); };

    if (!socks) {
        allDirect = true;
        mode = 1;
        // A numeric target becomes the only entry, without a lookup.
        if (isIPMask(target)) {
            auto entry = TYNetworkAddress::newWithNetMask(0, inetAddr(target), target);
            store({entry});
            return;
        }
    } else {
        thisMachine = target == "localhost" || target == platform::net::localHostName();
        // This machine and the SOCKS server itself are reached directly; going to the proxy
        // through the proxy is thus avoided.
        if (thisMachine || target == defaults().string("TYSocksProxyServer")) {
            allDirect = true;
            mode = 1;
        } else if (isDottedQuad(target)) {
            auto entry = TYNetworkAddress::newWithNetMask(0, inetAddr(target), target);
            // The exceptions are tested on the address itself, so the single entry may still go
            // direct.
            entry->needProxy(needProxyForAddress(target, 1));
            store({entry});
            return;
        } else if (!needProxyForAddress(target, 0)) {
            // A host-name entry of TYNoSocksDomains matches: the name goes
            // direct, resolved here.
            allDirect = true;
            mode = 1;
        }
    }

    if (mode == 2) {
        needHostNameResolution(1);
        return;
    }
    const auto found = lookUp(target);
    if (found.empty()) {
        if (mode == 1) {
            if (error) *error += platform::format(localized("The name %@ does not resolve to an address."), target);
        } else {
            // Not an error yet: the proxy may know names that this machine cannot resolve.
            needHostNameResolution(1);
        }
        return;
    }
    TYNetworkAddressList list;
    for (const auto& address : found) {
        if (!address.isIPv4()) continue;
        // Each address of the name gets its own entry, so that a failed attempt can move on to the
        // next one.
        auto entry = TYNetworkAddress::newWithNetMask(0, address.ipv4NetworkOrder(), "");
        if (thisMachine || target == "localhost")
            entry->isLocal(1);
        else
            entry->isLocal(isLocalAddress("", address.ipv4NetworkOrder()));
        // Judged address by address: one name can have an address on a local network that goes
        // direct and another that needs the proxy.
        entry->needProxy(allDirect ? 0 : needProxyForAddress(address.text(), 1));
        list.push_back(entry);
    }
    // The sort is stable, so addresses of equal rank keep the order in which the lookup gave them.
    if (list.size() > 1) std::stable_sort(list.begin(), list.end(), compareAddresses);
    store(std::move(list));
}

// Answers the first untried entry without marking it. The entry is shared with the list, so
// marking it, as selectAddress does, makes the next call move on. Null means that no list is set
// or that its entries are used up.
platform::Ref<TYNetworkAddress> TYRemoteFileSystemRep::nextAddress() const {
    std::lock_guard guard(addressLock_);
    if (!networkAddresses_) return nullptr;
    for (const auto& entry : *networkAddresses_)
        if (!entry->hasBeenTried()) return entry;
    return nullptr;
}

// Starts a connection from scratch: clears the old socket address, resolves again and selects the
// first entry. Nullopt means ready to connect; otherwise the answer is the text to show.
std::optional<std::string> TYRemoteFileSystemRep::setAddressInfo() {
    assertMainThread("TYRemoteFileSystemRep::setAddressInfo");
    addressStruct(TYSocketAddress{});
    std::string error;
    getRemoteAddresses(static_cast<int>(defaults().integer("TYNameResolution")), &error);
    if (!error.empty()) return error;
    return selectAddress();
}

// Prepares the next attempt from the list as it stands, without resolving the site again, which is
// why operationFinished can call it for a retry. Nullopt is success, a text the reason for
// failure.
std::optional<std::string> TYRemoteFileSystemRep::selectAddress() {
    const std::uint16_t port = remoteHostPort() != 0 ? remoteHostPort() : defaultProtocolPort();
    std::uint32_t chosen = 0;
    bool haveAddress = false;
    if (needHostNameResolution()) {
        // Only the proxy can resolve the name, so the connection has to go through it and no
        // address is chosen.
        usesSocks(1);
    } else if (auto next = nextAddress()) {
        usesSocks(next->needProxy());
        // Marked before the attempt is made, so a failure cannot lead back to the same entry.
        next->hasBeenTried(1);
        chosen = next->netAddress();
        haveAddress = true;
    }

    TYSocketAddress address = addressStruct();
    // On the direct way the socket address is the target itself. On the SOCKS way below it is the
    // proxy's, and the target travels inside the request.
    if (!usesSocks()) {
        if (address.family == 0) address.family = AF_INET;
        address.port = htons(port);
        address.address = chosen;
        addressStruct(address);
        return std::nullopt;
    }

    const std::string proxy = defaults().string("TYSocksProxyServer");
    if (proxy.empty())
        return localized(
            "In order to use SOCKS you have to enter the address of the proxy on the Global Preferences panel");
    const std::string user = defaults().string("TYSocksUserId");
    if (user.empty()) return localized("No SOCKS user identifier, cannot connect");
    // A NUL ends the user identifier in a SOCKS 4 request; one inside it would cut the name short
    // and have the rest misread.
    if (user.find('\0') != std::string::npos)
        return localized("The SOCKS user identifier holds a NUL character, cannot connect");
    // The request takes 8 fixed bytes, the user identifier and its closing NUL, hence 9 plus the
    // length.
    if (9 + user.size() > kSocksBufferSize)
        return localized("The SOCKS request would be longer than 1024 bytes, cannot connect");
    address.port = htons(static_cast<std::uint16_t>(defaults().integer("TYDefaultSocksPort")));
    const auto proxyAddresses = lookUp(proxy);
    auto first = std::find_if(proxyAddresses.begin(), proxyAddresses.end(),
                              [](const platform::net::Address& a) { return a.isIPv4(); });
    if (first == proxyAddresses.end()) return platform::format(localized("%s unreachable"), proxy);
    address.family = AF_INET;
    address.address = first->ipv4NetworkOrder();

    TYSocksBuffer request{};
    // SOCKS version 4, then command 1, connect. The port and address follow in network byte order:
    // port 21 gives the bytes 0 and 21.
    request[0] = 4;
    request[1] = 1;
    const std::uint16_t networkPort = htons(port);
    std::memcpy(&request[2], &networkPort, 2);
    const std::uint32_t destination = haveAddress ? chosen : htonl(1);
    std::memcpy(&request[4], &destination, 4);
    std::memcpy(&request[8], user.data(), user.size());
    request[8 + user.size()] = 0;
    // For a user "bob" the length is 12: bytes 0 to 7 are fixed, 8 to 10 hold the name and 11 the
    // closing NUL.
    const auto length = static_cast<std::uint16_t>(9 + user.size());
    TYSocksBuffer bind{};
    std::copy(request.begin(), request.begin() + length, bind.begin());
    // The bind request differs from the connect request in the command byte alone, so the one
    // length serves both.
    bind[1] = 2;
    {
        std::lock_guard guard(addressLock_);
        addressStruct_ = address;
        socksLoginBuffer_ = request;
        socksBindBuffer_ = bind;
    }
    socksBufferLength(length);
    return std::nullopt;
}

// ---- opening a connection ---------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> TYRemoteFileSystemRep::socksConnectRequest(std::string* error) const {
    // Works on a copy, so the prepared buffer stays as selectAddress left it and can serve further
    // connections.
    const TYSocksBuffer prepared = socksLoginBuffer();
    const std::size_t length = socksBufferLength();
    std::vector<std::uint8_t> request(prepared.begin(), prepared.begin() + std::min(length, kSocksBufferSize));
    // With a resolved address the prepared bytes are complete and go out as they are.
    if (!needHostNameResolution()) return request;
    const std::string host = connectionTarget();
    auto refuse = [&](const std::string& text) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error += text;
        return std::nullopt;
    };
    // Nine bytes is the shortest prepared request, with an empty user; the check also covers the
    // writes to bytes 4 to 7 below.
    if (request.size() < 9) return refuse(localized("The SOCKS request has not been prepared"));
    if (host.empty() || host.find('\0') != std::string::npos)
        return refuse(platform::format(localized("The host name %@ cannot be sent to the SOCKS server"), host));
    // The 1 is for the NUL after the host name. User "bob" and host "example.com" give 12 + 11 + 1
    // = 24 bytes.
    if (request.size() + host.size() + 1 > kSocksBufferSize)
        return refuse(localized("The SOCKS request would be longer than 1024 bytes, cannot connect"));
    request[4] = 0;
    request[5] = 0;
    request[6] = 0;
    request[7] = 1;
    request.insert(request.end(), host.begin(), host.end());
    request.push_back(0);
    return request;
}

double TYRemoteFileSystemRep::networkTimeout() {
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (!defaults.hasKey("TYNetworkTimeout")) return kDefaultNetworkTimeout;
    // A negative setting counts as 0, which connectToSite takes as waiting without a limit.
    return std::max(0.0, defaults.real("TYNetworkTimeout"));
}

std::string TYRemoteFileSystemRep::timeoutText(double seconds) {
    char text[32];
    // Drops needless zeros: 30.0 is shown as "30" and 0.5 as "0.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Opens one connection and, through SOCKS, carries out the handshake before answering. The result
// names the step that was reached; only Connected carries a descriptor, which then belongs to the
// caller and is still registered with the owner.
TYSiteConnection TYRemoteFileSystemRep::connectToSite(TYHandleOwner* owner) const {
    TYSiteConnection result;
    const bool stoppedBefore = owner && owner->stopRequested();
    std::optional<std::vector<std::uint8_t>> request;
    if (usesSocks()) {
        // Built before the socket exists, so a request that cannot be made costs no connection.
        request = socksConnectRequest(&result.errorText);
        if (!request) {
            result.step = TYSiteConnection::BadRequest;
            return result;
        }
    }
    int error = 0;
    platform::net::Socket socket = platform::net::Socket::stream(platform::net::Family::IPv4, &error);
    if (!socket.isValid()) {
        result.step = TYSiteConnection::NoSocket;
        result.errorNumber = error;
        return result;
    }
    // From here on a cancel on another thread can shut the socket down and wake a blocked connect,
    // send or receive.
    if (owner) owner->registerDescriptor(socket.fd());
    auto fail = [&](TYSiteConnection::Step step, int number) {
        // The descriptor is unregistered before it is closed. In the other order the system could
        // give the same number to another file, and a cancel would shut that one down.
        if (owner) owner->registerDescriptor(-1);
        socket.close();
        result.step = step;
        result.errorNumber = number;
        return result;
    };
    // Connections leave from a port of the high range when the user asks
    // for it (a firewall that lets only those through).
    if (platform::UserDefaults::standard().boolean("TYUseHighTCPPort")) {
        const platform::net::Result bound =
            socket.bindRandomHighPort(platform::net::Address::any(platform::net::Family::IPv4));
        if (!bound.ok()) return fail(TYSiteConnection::NoSocket, bound.error != 0 ? bound.error : EADDRINUSE);
    }
    // A cancel shuts the registered socket down, which ends the attempt; one
    // that came before the socket was registered (or before the attempt
    // began, when a shutdown does not reach it) is seen by the owner's stop,
    // checked before the attempt and between short waits for it. An owner
    // stopped already when the connect began (one cleaning up after its
    // stop) still connects.
    const auto stopped = [owner, stoppedBefore] { return !stoppedBefore && owner && owner->stopRequested(); };
    if (stopped()) return fail(TYSiteConnection::ConnectFailed, ECANCELED);
    const double limit = networkTimeout();
    constexpr double slice = 0.2;
    // Waiting in slices of 0.2 seconds lets a stop be noticed soon. With a limit of 0.5 the waits
    // are 0.2, 0.2 and 0.1 seconds.
    double waited = limit > 0 ? std::min(slice, limit) : slice;
    platform::net::Result connected = socket.connect(addressStruct().toAddress(), waited);
    while (connected.status == platform::net::Status::TimedOut && !stopped() && (limit <= 0 || waited < limit)) {
        const double next = limit > 0 ? std::min(slice, limit - waited) : slice;
        // Goes on waiting for the connect already under way; calling connect again would not
        // continue it.
        connected = socket.waitConnected(next);
        waited += next;
    }
    // Tested before the ordinary failure, because a cancel's shutdown makes the connect fail with
    // some other error; the caller is to see ECANCELED.
    if (!connected.ok() && stopped()) return fail(TYSiteConnection::ConnectFailed, ECANCELED);
    if (!connected.ok())
        return fail(TYSiteConnection::ConnectFailed, connected.error != 0 ? connected.error : ECONNABORTED);
    // A stop can also arrive just as the connect succeeds; the new connection is then given up.
    if (stopped()) return fail(TYSiteConnection::ConnectFailed, ECANCELED);
    if (request) {
        const platform::net::Result sent = socket.sendAll(request->data(), request->size());
        if (!sent.ok()) return fail(TYSiteConnection::SendFailed, sent.error != 0 ? sent.error : EPIPE);
        std::uint8_t reply[8] = {};
        const platform::net::Result answered = socket.receiveAll(reply, sizeof reply);
        // The SOCKS 4 reply has 8 bytes, with the status in the second. A shorter one means the
        // proxy hung up or the read failed, so its status is not looked at.
        if (answered.count < sizeof reply) return fail(TYSiteConnection::NoReply, answered.error);
        if (reply[1] != SocksGranted) {
            result.socksStatus = reply[1];
            return fail(TYSiteConnection::Refused, 0);
        }
        result.socksStatus = reply[1];
    }
    result.step = TYSiteConnection::Connected;
    // The socket gives up its descriptor here; otherwise its destructor would close the connection
    // just handed out.
    result.fd = socket.release();
    return result;
}

// ---- accessors ------------------------------------------------------------------------------------------

TYSocketAddress TYRemoteFileSystemRep::addressStruct() const {
    std::lock_guard guard(addressLock_);
    return addressStruct_;
}

void TYRemoteFileSystemRep::addressStruct(const TYSocketAddress& address) {
    std::lock_guard guard(addressLock_);
    addressStruct_ = address;
}

TYSocksBuffer TYRemoteFileSystemRep::socksLoginBuffer() const {
    std::lock_guard guard(addressLock_);
    return socksLoginBuffer_;
}

TYSocksBuffer TYRemoteFileSystemRep::socksBindBuffer() const {
    std::lock_guard guard(addressLock_);
    return socksBindBuffer_;
}

std::string TYRemoteFileSystemRep::connectionTarget() const {
    std::lock_guard guard(addressLock_);
    // Until getRemoteAddresses has stored a target, the site's own host name stands in.
    return connectionTarget_.empty() ? remoteHostName() : connectionTarget_;
}

std::optional<TYNetworkAddressList> TYRemoteFileSystemRep::networkAddresses() const {
    std::lock_guard guard(addressLock_);
    // The list is copied but its entries are shared, so a mark set on an entry of the copy shows
    // in the site's list too.
    return networkAddresses_;
}

void TYRemoteFileSystemRep::networkAddresses(std::optional<TYNetworkAddressList> list) {
    std::lock_guard guard(addressLock_);
    networkAddresses_ = std::move(list);
}

platform::Ref<ZNRevolvingArray> TYRemoteFileSystemRep::fileHandles() const {
    std::lock_guard guard(addressLock_);
    // The caller gets its own reference, so the pool stays alive for it even if the site's is
    // replaced meanwhile.
    return fileHandles_;
}

void TYRemoteFileSystemRep::fileHandles(const platform::Ref<ZNRevolvingArray>& pool) {
    std::lock_guard guard(addressLock_);
    fileHandles_ = pool;
}

std::string TYRemoteFileSystemRep::initPrompt() const {
    std::lock_guard guard(addressLock_);
    return initPrompt_;
}

void TYRemoteFileSystemRep::initPrompt(const std::string& prompt) {
    std::lock_guard guard(addressLock_);
    initPrompt_ = prompt;
}

platform::Ref<platform::Timer> TYRemoteFileSystemRep::persConnTimer() const {
    std::lock_guard guard(addressLock_);
    return persConnTimer_;
}

void TYRemoteFileSystemRep::persConnTimer(const platform::Ref<platform::Timer>& timer) {
    std::lock_guard guard(addressLock_);
    persConnTimer_ = timer;
}

// ---- the pool -------------------------------------------------------------------------------------------

platform::Ref<TYRevolvingObjectProtocol>
TYRemoteFileSystemRep::newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& /*pool*/,
                                             const platform::Ref<platform::Object>& /*owner*/,
                                             std::string* /*userData*/) {
    // No connection is made at this level; without a protocol's own version the pool gets nothing
    // new from the site.
    return nullptr;
}

int TYRemoteFileSystemRep::testHandle(const platform::Ref<TYRevolvingObjectProtocol>& handle) {
    // 1 means usable and 2 not usable; a null handle is not usable. acceptObject and
    // acceptObjectForOwner turn this into 1 or 0, so the 2 must not be read as a yes.
    return handle && handle->isValidObject() ? 1 : 2;
}

int TYRemoteFileSystemRep::acceptObject(const platform::Ref<TYRevolvingObjectProtocol>& object) {
    return testHandle(object) == 1 ? 1 : 0;
}

int TYRemoteFileSystemRep::acceptObjectForOwner(const platform::Ref<TYRevolvingObjectProtocol>& object,
                                                const platform::Ref<platform::Object>& owner) {
    return testHandleForOwner(object, owner) == 1 ? 1 : 0;
}

int TYRemoteFileSystemRep::testHandleForOwner(const platform::Ref<TYRevolvingObjectProtocol>& handle,
                                              const platform::Ref<platform::Object>& /*owner*/) {
    // The owner makes no difference here; a protocol that ties handles to owners can decide
    // otherwise.
    return testHandle(handle);
}

int TYRemoteFileSystemRep::isValidObject(const platform::Ref<TYRevolvingObjectProtocol>& object) {
    return object ? object->isValidObject() : 0;
}

platform::Ref<ZNFileHandle> TYRemoteFileSystemRep::getFileHandle(std::string* errorString,
                                                                 const platform::Ref<platform::Object>& owner) {
    // A terminated site lends nothing, and errorString is left as it was.
    if (hasTerminated()) return nullptr;
    return getFileHandle(errorString, owner, fileHandles());
}

platform::Ref<ZNFileHandle> TYRemoteFileSystemRep::getFileHandle(std::string* errorString,
                                                                 const platform::Ref<platform::Object>& owner,
                                                                 const platform::Ref<ZNRevolvingArray>& pool) {
    if (hasTerminated() || !pool) return nullptr;
    // A null answer passes straight on to the caller; errorString went to the pool so that it can
    // give the reason.
    auto object = pool->nextObjectWithOwner(owner, errorString);
    if (!object) return nullptr;
    auto handle = std::dynamic_pointer_cast<ZNFileHandle>(object);
    if (!handle) {
        // Not a connection: back to the pool, nothing lent.
        pool->revolvingObjectReleased(object);
        return nullptr;
    }
    // The borrower becomes the delegate on each loan, replacing the one from an earlier loan of
    // the same handle.
    handle->delegate(owner);
    // Handles that know about sites also learn their borrower and the site; a plain file handle
    // has no use for either.
    if (auto* remote = dynamic_cast<TYRemoteHandleProtocol*>(handle.get())) {
        remote->owner(owner);
        remote->fsRep(me());
    }
    return handle;
}

int TYRemoteFileSystemRep::maxConnections() const {
    auto pool = fileHandles();
    return pool ? pool->maxObjects() : 0;
}

void TYRemoteFileSystemRep::maxConnections(int count) {
    // 0 or less is ignored, so an unset default or an odd number in a site document keeps the
    // pool's present limit.
    if (count <= 0) return;
    if (auto pool = fileHandles()) pool->maxObjects(count);
}

int TYRemoteFileSystemRep::maxPersistentConnections() const {
    auto pool = fileHandles();
    return pool ? pool->maxPersistentObjects() : 0;
}

void TYRemoteFileSystemRep::maxPersistentConnections(int count) {
    if (count <= 0) return;
    if (auto pool = fileHandles()) pool->maxPersistentObjects(count);
}

int TYRemoteFileSystemRep::persistentConnTimeout() const {
    auto pool = fileHandles();
    return pool ? pool->persistentObjectTimeout() : 0;
}

void TYRemoteFileSystemRep::persistentConnTimeout(int minutes) {
    // Unlike the two limits, the number of minutes is passed on unchecked, 0 and negative values
    // included.
    if (auto pool = fileHandles()) pool->persistentObjectTimeout(minutes);
}

// ---- handle owner ---------------------------------------------------------------------------------------

void TYRemoteFileSystemRep::registerDescriptor(int fd) {
    // Taking the lock makes a worker that registers -1 wait until a shutdown in progress in
    // deallocateHandle is over, so it closes the descriptor only afterwards.
    std::lock_guard guard(addressLock_);
    _currentFD = fd;
}

int TYRemoteFileSystemRep::currentDescriptor() const {
    std::lock_guard guard(addressLock_);
    return _currentFD;
}

void TYRemoteFileSystemRep::deallocateHandle() {
    {
        std::lock_guard guard(addressLock_);
        // Shut down only: the worker that registered it closes it, after
        // registering -1 under this same lock.
        if (_currentFD > 0) ::shutdown(_currentFD, SHUT_RDWR);
        // Forgotten at once, so a second call does not shut the same number down again.
        _currentFD = -1;
    }
    // Called after the lock is released, so the base class can do its part without addressLock_
    // held.
    TYFileSystemRep::deallocateHandle();
}

void TYRemoteFileSystemRep::reallyDeallocateHandle() { deallocateHandle(); }

}   // namespace tessaray
