// The base of every remote site (shell sites and FTP sites derive from it).
// It owns what both families share below their protocols: where to connect
// (the host's addresses, resolved and put in connection order, whether each
// goes through the SOCKS proxy, the socket address and the SOCKS request to
// send first), the site's connection pool with its limits and idle time-out,
// the pool delegate's side (making, testing and lending connections), and
// the cancel of a connection that is still being opened.
//
// Threads: preparing the addresses (setAddressInfo, getRemoteAddresses) and
// the retry on the next address run on the main thread; workers lend
// connections (getFileHandle) and open them (connectToSite). The address
// fields are guarded by the site's own lock; workers read copies. Each
// connection builds its SOCKS request in a buffer of its own.
#pragma once

#include "tessaray/framework/TYRevolvingObjectOwnerProtocol.h"
#include "tessaray/framework/ZNFileHandle.h"
#include "tessaray/framework/ZNRevolvingArray.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYNetworkAddress.h"
#include "tessaray/operations/TYHandleOwner.h"
#include "tessaray/operations/TYHandleSource.h"
#include "platform/core/Timer.h"
#include "platform/net/Address.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaray {

class TYRemoteFileSystemRep;

// Where the connection code connects: the site's chosen address, or the
// SOCKS proxy's. Port and address in network byte order; all 0 when cleared.
struct TYSocketAddress {
    std::uint16_t family = 0;   // AF_INET once set
    std::uint16_t port = 0;
    std::uint32_t address = 0;

    platform::net::Address toAddress() const {
        return platform::net::Address::ipv4NetworkOrder(address, ntohs16(port));
    }
    static std::uint16_t ntohs16(std::uint16_t v) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    }
    bool operator==(const TYSocketAddress&) const = default;
};

// A SOCKS 4 request as the site prepares it (version, command, port,
// address, user id and its zero byte; socksBufferLength bytes are used).
inline constexpr std::size_t kSocksBufferSize = 1024;
using TYSocksBuffer = std::array<std::uint8_t, kSocksBufferSize>;

// The SOCKS 4 reply codes (the second byte of the proxy's 8-byte answer).
enum TYSocksReply : int {
    SocksGranted = 90,
    SocksRejected = 91,        // rejected or failed
    SocksNoIdentd = 92,        // the proxy cannot reach identd on the client
    SocksIdentMismatch = 93,   // identd reports another user id
};

// What a connection of a remote site learns when the site lends it out:
// the operation using it and the site (neither retained). The families'
// connection classes implement it.
class TYRemoteHandleProtocol {
public:
    virtual ~TYRemoteHandleProtocol() = default;
    virtual void owner(const platform::Ref<platform::Object>& owner) = 0;
    virtual void fsRep(const platform::Ref<TYRemoteFileSystemRep>& site) = 0;
};

// The outcome of opening one connection (connectToSite).
struct TYSiteConnection {
    enum Step {
        Connected,       // fd is connected (and the proxy granted the request)
        NoSocket,        // no socket could be made (errorNumber)
        ConnectFailed,   // the connect failed or was cancelled (errorNumber)
        BadRequest,      // the SOCKS request was refused before sending (errorText)
        SendFailed,      // the request could not be sent (errorNumber)
        NoReply,         // the proxy answered fewer than 8 bytes
        Refused,         // the proxy answered socksStatus, not 90
    };
    Step step = NoSocket;
    int fd = -1;
    int errorNumber = 0;
    int socksStatus = 0;
    std::string errorText;

    bool ok() const { return step == Connected; }
};

class TYRemoteFileSystemRep : public TYFileSystemRep,
                              public TYHandleOwner,
                              public TYHandleSource,
                              public TYRevolvingObjectOwnerProtocol {
public:
    TYRemoteFileSystemRep();
    ~TYRemoteFileSystemRep() override;
    // The inherited set-up, then the pool (this site its delegate) with the
    // limits of the user defaults TYMaxPersistentConnections and
    // TYMaxConnections. The idle time-out stays 0 until the site document
    // sets one.
    bool init() override;

    // --- class answers ---------------------------------------------------------------
    virtual std::string fileHandleClass() const { return "TYRemoteFileHandle"; }
    // The class of the site's operation objects (none here).
    virtual platform::Ref<TYOperationClass> operationClass() const { return nullptr; }
    virtual int isNewConnection() const { return 0; }
    virtual int needCompressCompatibilityCheck() const { return 1; }

    // The machine's IPv4 networks, read once on first use and kept.
    static TYNetworkAddressList localAddressMasks();
    // Replaces the kept list (for tests); an empty optional reads it again.
    static void localAddressMasks(std::optional<TYNetworkAddressList> masks);
    // The host look-up: IPv4 addresses in the resolver's order, none when
    // the name is unknown. Replaceable for tests; an empty function restores
    // the system's resolver.
    using Resolver = std::function<std::vector<platform::net::Address>(const std::string& name)>;
    static void hostResolver(Resolver resolver);

    // --- addresses and the proxy ---------------------------------------------------------
    // Prepares the first connection: resolves the target, takes the port,
    // selects the first address and builds the socket address and the SOCKS
    // request. Nothing when the site is ready to connect, else the error
    // text. Main thread.
    std::optional<std::string> setAddressInfo();
    // Resolves the connection target into networkAddresses, or sets
    // needHostNameResolution, or appends an error text. Mode: 1 local look-up
    // only, 2 the proxy resolves, other: local with the proxy as fallback.
    void getRemoteAddresses(int mode, std::string* error);
    // The first address not yet tried, or null.
    platform::Ref<TYNetworkAddress> nextAddress() const;
    // Splits a port off the host name (site port 0, "host:port"), then
    // answers whether the host name is a dotted quad; *readTwoParts is set
    // to 1 for one, else to whether its first two parts could be read.
    int isIPAddress(int* readTwoParts = nullptr);
    // Whether the text, up to its first white-space character, holds only
    // decimal digits and dots (NO when that part is empty).
    static int isIPMask(const std::string& text);
    // Whether the text is a dotted quad of four values 0 to 255; the out
    // flag as for isIPAddress.
    static int isDottedQuad(const std::string& text, int* readTwoParts = nullptr);
    // Whether the address (or, when it is 0, the text read as a dotted quad)
    // lies in one of the machine's networks; NO for 0 with an empty text.
    int isLocalAddress(const std::string& text, std::uint32_t address) const;
    // Whether the address (isIP set) or host name must go through the proxy:
    // not for a local address with TYNoSocksOnLocalNetwork on, nor for one
    // that an entry of TYNoSocksDomains matches (numeric entries for
    // addresses, the others for names; an entry matches whole trailing
    // octets or labels).
    int needProxyForAddress(const std::string& text, int isIP) const;
    // Connection order: local direct, direct, local through the proxy, the rest.
    static bool compareAddresses(const platform::Ref<TYNetworkAddress>& a, const platform::Ref<TYNetworkAddress>& b);
    // The entries of the user default TYNoSocksDomains (a property-list
    // array in text; anything else counts as no entries).
    static std::vector<std::string> noSocksDomains();
    // Whether a TYNoSocksDomains entry matches the address or name.
    static bool domainEntryMatches(const std::string& entry, const std::string& text, bool isIP);

    // The CONNECT request of one connection, in a buffer of its own: the
    // prepared request and, when the proxy resolves the name, the address
    // 0.0.0.1 and the host name with its zero byte. Nothing (and an error
    // text) for a host name holding NUL or a request longer than 1024 bytes.
    std::optional<std::vector<std::uint8_t>> socksConnectRequest(std::string* error) const;
    // Opens a TCP connection to addressStruct (worker thread). The new
    // descriptor is registered with the owner while it connects, so that a
    // cancel shuts it down. Through the proxy it sends this connection's
    // CONNECT request and reads the 8-byte reply; the families word the
    // outcome. On success the descriptor (still registered with the owner)
    // belongs to the caller, who registers -1 before closing it; on failure
    // it has been unregistered and closed.
    TYSiteConnection connectToSite(TYHandleOwner* owner) const;

    // --- accessors of the connection code ------------------------------------------------
    TYSocketAddress addressStruct() const;
    void addressStruct(const TYSocketAddress& address);
    // Copies of the prepared CONNECT and BIND requests.
    TYSocksBuffer socksLoginBuffer() const;
    TYSocksBuffer socksBindBuffer() const;
    std::uint16_t socksBufferLength() const { return socksBufferLength_.load(); }
    void socksBufferLength(std::uint16_t length) { socksBufferLength_.store(length); }
    int usesSocks() const { return usesSocks_.load(); }
    void usesSocks(int flag) { usesSocks_.store(flag); }
    int needHostNameResolution() const { return needHostNameResolution_.load(); }
    void needHostNameResolution(int flag) { needHostNameResolution_.store(flag); }
    int isPassive() const { return isPassive_.load(); }
    void isPassive(int flag) { isPassive_.store(flag); }
    // The name the addresses belong to (the host name, or the FTP proxy with
    // the firewall toolkit on); what the proxy resolves in the SOCKS 4a form.
    std::string connectionTarget() const;
    std::optional<TYNetworkAddressList> networkAddresses() const;
    void networkAddresses(std::optional<TYNetworkAddressList> list);
    platform::Ref<ZNRevolvingArray> fileHandles() const;
    void fileHandles(const platform::Ref<ZNRevolvingArray>& pool);
    std::string initPrompt() const;
    void initPrompt(const std::string& prompt);
    platform::Ref<platform::Timer> persConnTimer() const;
    void persConnTimer(const platform::Ref<platform::Timer>& timer);

    // --- the pool's delegate and lending ----------------------------------------------------
    // A new connected and logged-in connection; none here (the families make them).
    platform::Ref<TYRevolvingObjectProtocol> newRevolvingObjectFor(const platform::Ref<ZNRevolvingArray>& pool,
                                                                   const platform::Ref<platform::Object>& owner,
                                                                   std::string* userData) override;
    // 1 when the connection is usable, 2 when not (here: when it is valid).
    virtual int testHandle(const platform::Ref<TYRevolvingObjectProtocol>& handle);
    int acceptObject(const platform::Ref<TYRevolvingObjectProtocol>& object) override;
    int acceptObjectForOwner(const platform::Ref<TYRevolvingObjectProtocol>& object,
                             const platform::Ref<platform::Object>& owner) override;
    // testHandle for a taker: a probe that waits ends when the taker (an
    // operation, or the site itself) is stopped, and then refuses the handle.
    virtual int testHandleForOwner(const platform::Ref<TYRevolvingObjectProtocol>& handle,
                                   const platform::Ref<platform::Object>& owner);
    int isValidObject(const platform::Ref<TYRevolvingObjectProtocol>& object) override;
    // A connection lent to the owner from the site's pool, or null (at once
    // while the site is terminating).
    platform::Ref<ZNFileHandle> getFileHandle(std::string* errorString,
                                              const platform::Ref<platform::Object>& owner) override;
    platform::Ref<ZNFileHandle> getFileHandle(std::string* errorString, const platform::Ref<platform::Object>& owner,
                                              const platform::Ref<ZNRevolvingArray>& pool);
    // The pool's limits; the setters ignore values of 0 or less.
    int maxConnections() const override;
    void maxConnections(int count);
    int maxPersistentConnections() const;
    void maxPersistentConnections(int count);
    // Seconds a remote peer may stay silent while a reply, data or a
    // connection is awaited: the user default TYNetworkTimeout (fractions
    // allowed), 120 when it is not set, 0 for no time-out.
    static double networkTimeout();
    static constexpr double kDefaultNetworkTimeout = 120;
    // A time-out in seconds as error texts show it ("120", "0.5").
    static std::string timeoutText(double seconds);

    // The pool's idle time-out in minutes (0: no idle check).
    int persistentConnTimeout() const;
    virtual void persistentConnTimeout(int minutes);

    // --- handle owner -----------------------------------------------------------------------
    void registerDescriptor(int fd) override;
    bool stopRequested() const override { return loadStatus() == 0 || hasTerminated(); }
    // Shuts the registered descriptor down (a connect blocked on it fails at
    // once; the connecting worker closes it), then the inherited cancel.
    void deallocateHandle() override;
    void reallyDeallocateHandle() override;
    int currentDescriptor() const;

    // --- life and settings --------------------------------------------------------------------
    void loadDictValues(const platform::Dictionary& dict) override;
    std::optional<platform::Dictionary> stateDict() override;
    // Shuts every pooled connection down when addresses were set, then the
    // inherited unload.
    void unload() override;
    // Op 30 as inherited; any other op fails (2).
    TYRetCode executeThreadCommand(const std::string& key, TYOpCode op, const platform::Ref<platform::Object>& arg,
                                   platform::Ref<platform::Object>* returnObject) override;
    // A log-in that failed with an error text tries the next untried address
    // (a new connection operation); otherwise the inherited completion.
    void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                           TYRetCode retCode) override;
    using TYFileSystemRep::operationFinished;

private:
    // Takes the port, selects the next address and builds the socket
    // address and the request (steps shared by the first preparation and
    // the retry). Nothing when ready, else the error text.
    std::optional<std::string> selectAddress();
    platform::Ref<TYRemoteFileSystemRep> me();

    mutable std::mutex addressLock_;
    // Guarded by addressLock_.
    TYSocketAddress addressStruct_;
    TYSocksBuffer socksLoginBuffer_{};
    TYSocksBuffer socksBindBuffer_{};
    std::string connectionTarget_;
    std::optional<TYNetworkAddressList> networkAddresses_;
    platform::Ref<ZNRevolvingArray> fileHandles_;
    platform::Ref<platform::Timer> persConnTimer_;
    std::string initPrompt_;
    int _currentFD = -1;

    std::atomic<int> needHostNameResolution_{0};
    std::atomic<int> isPassive_{0};
    std::atomic<int> usesSocks_{0};
    std::atomic<std::uint16_t> socksBufferLength_{0};
};

}   // namespace tessaray
