"""Steps the Tessaray journeys share: two viewers side by side, logging in
through the login panel."""
import os
import re

import harness


def two_viewers(d, binary, tree, dest):
    """Starts the program on the folder tree, hands it the folder dest as a
    second start would, and places the two viewers side by side; answers
    (app, viewer of tree, viewer of dest)."""
    app = d.start(binary, [tree])
    viewer = d.wait_window("^%s$" % os.path.basename(tree), deadline=30, pid=app.pid)
    status, out = d.run([binary, dest], deadline=30, check_status=False)
    harness.check(status == 0, "%s handed to the running program: %s" % (os.path.basename(dest), out))
    other = d.wait_window("^%s$" % os.path.basename(dest), deadline=30, pid=app.pid)
    viewer.move(0, 30)
    other.move(660, 30)
    return app, viewer, other


def login_panel(d, app):
    """The login panel the program shows, brought to the front."""
    login = d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
    login.activate()
    return login


def try_log_in(d, app, server, login=None, password=None):
    """Fills the login panel (the one on screen, or `login`) with the
    server's host, port and user and the password (the server's own unless
    given) and presses Return; answers the panel. Passwords are kept in the
    keyring without a question."""
    login = login or login_panel(d, app)
    login.fill("Host:", "127.0.0.1")
    login.fill("Port:", str(server.port))
    login.fill("User:", server.user)
    login.fill("Password:", server.password if password is None else password)
    d.key("Return")
    return login


def log_in(d, app, server, login=None, title=r"127\.0\.0\.1"):
    """Logs in to the server with its user and password through the login
    panel (the one on screen, or `login` when the journey set it up
    already); returns the site's viewer."""
    try_log_in(d, app, server, login=login)
    return d.wait_window(title, deadline=30, pid=app.pid)


def log_in_anonymously(d, app, port, title):
    """Logs in to the FTP server on the port by typing an ftp URL with the
    user "anonymous" into the login panel; returns the site's viewer."""
    login = login_panel(d, app)
    login.fill("Host:", "ftp://anonymous@127.0.0.1:%d/" % port)
    d.key("Return")
    return d.wait_window(title, deadline=30, pid=app.pid)




def choose_kind(d, login, shown, kind, key):
    """Chooses the site's kind in the login panel by keyboard (the
    accessibility tree gives the open pop-up's items no place on screen):
    the pop-up opens with no item active, Up reaches the last kind (UNIX),
    Down the first (FTP)."""
    before = d.popups()
    login.click_control(role="combo box", name=shown)
    harness.wait_until(lambda: d.popups() - before, 10, "the kinds' pop-up")
    d.key(key)
    d.key("Return")
    harness.wait_until(lambda: login.find_all(role="combo box", name=kind), 10, "the kind %s chosen" % kind)


def open_site(d, app, server, passive, opener, user="anonymous", title=r"127\.0\.0\.1"):
    """Logs in to the site from the login panel as `user` (one of the names
    the servers take for anonymous log-ins); its new viewer. A site is its
    host, user and kind: two sites open at once on one host differ in user."""
    before = {w.id for w in d.window_list()}
    opener.activate()
    d.key("ctrl+n")
    login = d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
    login.activate()
    if user == "anonymous":
        login.fill("Host:", "ftp://anonymous@127.0.0.1:%d/" % server.port)
    else:
        login.fill("Host:", "ftp://%s:guest@127.0.0.1:%d/" % (user, server.port))
    box = login.find_accessible(name="Passive transfers", role="check box")
    if ("checked" in box.states) != passive:
        d.click(*box.center)
    harness.wait_until(lambda: ("checked" in login.find_accessible(name="Passive transfers",
                                                                    role="check box").states) == passive,
                       10, "the passive box to be %s" % passive)
    login.activate()
    d.key("Return")
    # The new viewer's title ends in the user's name: another site's viewer
    # (one missing from the list taken before) is never taken for it.
    fresh = harness.wait_until(lambda: [w for w in d.find_windows(title, pid=app.pid)
                                        if w.id not in before and w.title().endswith(" - " + user)],
                               30, "the viewer of the site on port %d" % server.port)
    return fresh[0]


def icon(rect):
    """Where a drag starts or drops: the icon at the left end of a list item
    (a drop lands on an item only over its icon and name, not past them)."""
    return (rect.x + rect.h // 2, rect.y + rect.h // 2)


def operations_ended(d, app, deadline=30):
    """Waits, as a user who looks would, until the Operations panel (when it
    is on screen) lists nothing: a file can be seen whole a moment before
    the operation that made it has ended."""
    def ended():
        return not any(panel.find_all(role="list item") for panel in d.find_windows("^Operations$", pid=app.pid))
    harness.wait_until(ended, deadline, "the Operations panel to list no operation")


def download_shown(d, app, name, deadline=30):
    """Waits, as a user who looks would, for what ends a download into the
    download folder: the local viewer comes forward with the file listed. A
    file can be seen whole a moment before; a click made meanwhile lands on
    the viewer as it comes forward."""
    def shown():
        active = d.active_window()
        if not active or active.pid() != app.pid:
            return False
        return bool(active.find_all(name=re.compile(r"/Downloads$"), role="label")
                    and active.find_all(name=name, role="list item"))
    harness.wait_until(shown, deadline, "the local viewer to come forward listing %s in the download folder" % name)


def two_sites(d, binary, source, target, passive, target_user):
    """Server to server: starts the program, opens the source server's site
    (as "anonymous") and the target's (as `target_user`), both with passive
    transfers or both without, and places their viewers side by side;
    answers (app, source viewer, target viewer)."""
    app = d.start(binary)
    local = d.wait_window("^home$", deadline=30, pid=app.pid)
    d.wait_window("^Connect to Site$", deadline=20, pid=app.pid)
    from_site = open_site(d, app, source, passive=passive, opener=local)
    from_site.move(5, 40)
    to_site = open_site(d, app, target, passive=passive, opener=from_site, user=target_user)
    to_site.move(650, 40)
    return app, from_site, to_site


def drag_to_folder(d, from_site, name, to_site, folder, arrived):
    """Drags the entry `name` of one site's viewer onto the folder `folder`
    of another's; waits until the copy has made `arrived` (its path on the
    target server's disk): a copy that started makes its folder there first."""
    d.drag_taken(lambda: icon(from_site.find(name=name, role="list item", deadline=30)),
                 lambda: icon(to_site.find(name=folder, role="list item", deadline=30)),
                 lambda: os.path.isdir(arrived), "the copy to make its folder on the target")


def entries(root):
    """Every entry below root, folders ending in "/"."""
    out = []
    for parent, folders, files in os.walk(root):
        rel = os.path.relpath(parent, root)
        for name in folders:
            out.append(os.path.normpath(os.path.join(rel, name)) + "/")
        for name in files:
            out.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(out)


def window_telling(d, app, told):
    """The first window of the program whose texts, joined by blanks, pass
    `told`, with those texts; None while there is none."""
    for w in d.find_windows("", pid=app.pid):
        texts = " ".join(w.texts())
        if told(texts):
            return w, texts
    return None


def quit_after_alert(d, app, alert, viewer):
    """Closes the alert with Return, then quits from the viewer: the program
    ends with status 0."""
    alert.activate()
    d.key("Return")
    harness.wait_until(lambda: not alert.exists(), 20, "the alert to close")
    viewer.activate()
    d.key("ctrl+q")
    app.expect_exit_ok(30)


def copy_folders(work, make_tree):
    """The folders of a server-to-server copy below `work`: the source
    server's, holding the tree "tree to copy" that make_tree(path) fills, and
    the target server's, holding an empty "target folder"; answers (source
    folder, tree, target folder)."""
    source_root = os.path.join(work, "source")
    tree = os.path.join(source_root, "tree to copy")
    make_tree(tree)
    target_root = os.path.join(work, "target")
    os.makedirs(os.path.join(target_root, "target folder"))
    return source_root, tree, target_root


def expect_arrived(tree, arrived, expected):
    """Checks that the folder `arrived` holds the entries `expected` (folders
    ending in "/") and nothing else, each file the same as in `tree`."""
    harness.check(entries(arrived) == expected, "the rest arrived, nothing else: %r" % entries(arrived))
    for name in expected:
        if not name.endswith("/"):
            harness.check(harness.same_file(os.path.join(tree, name), os.path.join(arrived, name)),
                          "%s arrived whole" % name)
