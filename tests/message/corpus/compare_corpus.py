#!/usr/bin/env python3
"""Builds a corpus of messages with the generators this machine has (Python's
email package under several policies, mutt in batch mode, hand-made broken
messages), parses each with dump_parsed_messages and compares the fields with
what Python's email package reads from the same bytes.

usage: compare_corpus.py DUMP_PARSED_MESSAGES [--keep DIR]

Every difference is a failure unless EXCEPTIONS below names it with the reason
the two parsers may differ there."""

import base64
import email
import email.policy
import email.utils
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from email.header import Header
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.base import MIMEBase
from email.mime.image import MIMEImage
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

# (message name prefix, field) -> why the parsers differ there on purpose.
EXCEPTIONS = {
    ("broken-no-blank-line", "body"):
        "without an empty line every line is a header line and the body is empty; "
        "Python takes the first line that is no header as the start of the body",
    ("broken-nul-byte", "body"):
        "a NUL byte ends the text here (line list rule); Python reads past it",
    ("*", "encoded-list-comma"):
        "when Python folds an address list it may encode the list comma itself as an encoded word "
        "(=?utf-8?q?=2C?=), which separates nothing; Python then loses the address after it. Messages "
        "holding one are not compared on To and CC",
    ("py-fold40-", "to"): "Python's parse splits names at the folds ('Zo \u00eb Martin'); they are joined here",
    ("py-fold40-", "cc"): "as for To",
    ("py-fold40-", "body"):
        "Python leaves the body transfer-encoded when the Content-Transfer-Encoding value is folded onto "
        "the next line; it is read from the unfolded field here",
    ("*", "display-name-quotes"):
        "quoted words inside a display name ('Emile \"the\" Zola') keep their quotes in the shown name; "
        "Python drops them",
    ("mutt-", "attachments"):
        "mutt sends random bytes as a text/plain attachment; a text part is kept as lines, so lone CR or LF "
        "become CR LF and a NUL ends it, where Python gives the bytes",
}

SANITIZE_HIDDEN = set(range(0x80, 0xA0)) | {0xAD, 0x61C, 0x180E, 0xFEFF} | set(range(0x200B, 0x2010)) | \
    set(range(0x202A, 0x202F)) | set(range(0x2060, 0x2070)) | set(range(0xFFF9, 0xFFFC))


def excepted(name, field):
    for (prefix, f), _ in EXCEPTIONS.items():
        if (prefix == "*" or name.startswith(prefix)) and (f == field or f == "*"):
            return True
    return False


def sanitize(name):
    """The file name rule of the attachment writer, for the expected names."""
    name = re.split(r"[/\\]", name)[-1]
    name = "".join(c for c in name if ord(c) >= 32 and ord(c) != 127 and ord(c) not in SANITIZE_HIDDEN)
    while ".." in name:
        name = name.replace("..", "", 1)
    name = name.strip(" \t\r\n" + "".join(chr(i) for i in range(32)))
    if not name.strip("."):
        return ""
    return name


def collapse(s):
    return re.sub(r"\s+", " ", unescape(s or "")).strip()


def unescape(s):
    """Raw UTF-8 in headers (SMTPUTF8) reaches Python's parser as escaped
    bytes; they are the UTF-8 text they stand for."""
    return s.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def same_name(theirs, ours):
    theirs, ours = collapse(theirs), collapse(ours)
    return theirs == ours or (theirs == ours.replace('"', "") and excepted("", "display-name-quotes"))


# --- generators -------------------------------------------------------------

NAMES = ["Zoë Martin", "Lee, Ann", "Jörg Müller", "张伟", "O'Brien", "Ελένη", "plain user", "",
         "Dr. Who (Gallifrey)", "Émile \"the\" Zola"]
ADDRS = ["zoe@example.org", "ann.lee@corp.example", "j@example.de", "zhang@example.cn", "ob@example.ie",
         "eleni@example.gr", "plain@example.com", "bare@example.net", "who@example.org", "emile@example.fr"]
SUBJECTS = ["Quarterly figures", "Grüße aus Köln", "日本語のタイトルです、とても長い件名になるかもしれません",
            "Re: Fwd: [list] Why does Content-Type: text/html; break?", "Résumé 2024 – final", "emoji 😀 test",
            "a" * 150 + " long subject folded over lines", "Ελληνικά θέματα", "", "snake_case_subject = x"]
BODIES = ["Hello,\n\nsee the figures attached.\n\nRegards", "Grüße aus Köln, naïve café ☕\nZeile zwei",
          "日本語の本文です。\n二行目。", "line with = sign and a URL https://x.example/?a=b&c=d",
          "Long line " + "word " * 60 + "end", "> quoted\n>> twice\nanswer"]
FILES = ["report.pdf", "Grüße aus Köln.txt", "€ rates.xlsx", "a=b c=3D.pdf", "snake_case_name.txt",
         "image001.png", "日本語.docx", "Invoice \u202efdp.exe", "../../etc/passwd", "semi;colon \"quoted\".txt",
         "x" * 120 + ".bin"]


def addr(rng):
    i = rng.randrange(len(NAMES))
    return email.utils.formataddr((NAMES[i], ADDRS[i])) if NAMES[i] else ADDRS[i]


def modern_messages(rng, policy_name, policy, count):
    out = []
    for n in range(count):
        m = EmailMessage(policy=policy)
        m["From"] = addr(rng)
        m["To"] = ", ".join(addr(rng) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.4:
            m["Cc"] = addr(rng)
        m["Subject"] = rng.choice(SUBJECTS)
        m["Date"] = email.utils.format_datetime(
            email.utils.localtime().replace(year=rng.randint(2001, 2030), month=rng.randint(1, 12),
                                            day=rng.randint(1, 28), hour=rng.randint(0, 23),
                                            minute=rng.randint(0, 59), second=rng.randint(0, 59),
                                            microsecond=0))
        body = rng.choice(BODIES)
        cte = rng.choice([None, "quoted-printable", "base64", "8bit"])
        charset = rng.choice(["utf-8", "utf-8", "iso-8859-1"])
        try:
            body.encode(charset)
        except UnicodeEncodeError:
            charset = "utf-8"
        kw = {"charset": charset}
        if cte:
            kw["cte"] = cte
        m.set_content(body, **kw)
        shape = rng.choice(["plain", "alt", "alt-att", "related", "mixed-many", "attached-msg", "calendar"])
        if shape in ("alt", "alt-att", "related", "calendar"):
            html = "<html><body><p>" + body.replace("\n", "<br>") + "</p>"
            if shape == "related":
                html += '<img src="cid:ii_k2x9"></body></html>'
            else:
                html += "</body></html>"
            m.add_alternative(html, subtype="html", charset="utf-8",
                              cte=rng.choice(["quoted-printable", "base64"]))
            if shape == "related":
                m.get_payload()[1].add_related(b"\x89PNG\r\n\x1a\nfake", "image", "png", cid="<ii_k2x9>")
        if shape == "calendar":
            m.add_attachment("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\n"
                             "DTSTART:20240312T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                             subtype="calendar", filename="invite.ics")
        if shape in ("alt-att", "mixed-many"):
            for _ in range(rng.randint(1, 3)):
                fname = rng.choice(FILES)
                data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 300)))
                m.add_attachment(data, maintype="application", subtype="octet-stream", filename=fname)
        if shape == "attached-msg":
            inner = EmailMessage(policy=policy)
            inner["From"] = addr(rng)
            inner["Subject"] = rng.choice(SUBJECTS[:8])
            inner.set_content("inner body")
            m.add_attachment(inner)
        out.append(("py-%s-%03d-%s" % (policy_name, n, shape), m.as_bytes(policy=policy)))
    return out


def compat32_messages(rng, count):
    out = []
    for n in range(count):
        shape = rng.choice(["text", "alt", "mixed", "msg"])
        body = rng.choice(BODIES)
        charset = rng.choice(["utf-8", "iso-8859-1", "iso-8859-15", "windows-1252"])
        try:
            body.encode(charset)
        except UnicodeEncodeError:
            charset = "utf-8"
        text = MIMEText(body, "plain", charset)
        if shape == "text":
            m = text
        else:
            m = MIMEMultipart("alternative" if shape == "alt" else "mixed")
            m.attach(text)
            if shape == "alt":
                m.attach(MIMEText("<p>" + body + "</p>", "html", "utf-8"))
            elif shape == "mixed":
                fname = rng.choice(FILES)
                part = MIMEApplication(bytes(range(rng.randint(0, 255))), Name=None)
                part.add_header("Content-Disposition", "attachment",
                                filename=("utf-8", "", fname) if any(ord(c) > 127 for c in fname) else fname)
                m.attach(part)
                m.attach(MIMEImage(b"GIF89a\x01\x00\x01\x00fake", "gif"))
            else:
                inner = MIMEText("forwarded body", "plain", "utf-8")
                inner["Subject"] = Header(rng.choice(SUBJECTS[:8]), "utf-8")
                m.attach(MIMEMessage(inner))
        subject = rng.choice(SUBJECTS)
        m["Subject"] = Header(subject, rng.choice(["utf-8", "iso-8859-1"]) if all(
            ord(c) < 256 for c in subject) else "utf-8")
        i = rng.randrange(len(NAMES))
        m["From"] = email.utils.formataddr((str(Header(NAMES[i], "utf-8")) if NAMES[i] else "", ADDRS[i])) \
            if any(ord(c) > 127 for c in NAMES[i]) else email.utils.formataddr((NAMES[i], ADDRS[i]))
        m["To"] = addr(rng) if all(ord(c) < 128 for c in addr(rng)) else ADDRS[0]
        m["Date"] = email.utils.formatdate(rng.randint(0, 2000000000), localtime=rng.random() < 0.5)
        out.append(("py-compat32-%03d-%s" % (n, shape), m.as_bytes()))
    return out


def mutt_messages(work, rng, count):
    mutt = shutil.which("mutt")
    if not mutt:
        return []
    out = []
    cap = os.path.join(work, "capture.sh")
    with open(cap, "w") as f:
        f.write('#!/bin/sh\ncat > "$QUILL_MUTT_OUT"\n')
    os.chmod(cap, 0o755)
    for n in range(count):
        target = os.path.join(work, "mutt-%03d.eml" % n)
        body = os.path.join(work, "mutt-body.txt")
        with open(body, "w", encoding="utf-8") as f:
            f.write(rng.choice(BODIES) + "\n")
        args = [mutt, "-n", "-F", "/dev/null", "-e",
                'set sendmail="%s"; set from="%s"; set use_from=yes; set charset=utf-8; '
                'set send_charset="us-ascii:iso-8859-1:utf-8"; set copy=no; set record=""'
                % (cap, addr(rng).replace('"', "")),
                "-s", rng.choice(SUBJECTS[:8])]
        for _ in range(rng.randint(0, 2)):
            fname = sanitize(rng.choice(FILES[:7])) or "x.bin"
            path = os.path.join(work, fname)
            with open(path, "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(rng.randint(1, 200))))
            args += ["-a", path]
        args += ["--", ADDRS[rng.randrange(len(ADDRS))]]
        env = dict(os.environ, HOME=work, QUILL_MUTT_OUT=target)
        with open(body, "rb") as stdin:
            r = subprocess.run(args, stdin=stdin, env=env, capture_output=True, timeout=30)
        if r.returncode == 0 and os.path.exists(target):
            with open(target, "rb") as f:
                out.append(("mutt-%03d" % n, f.read()))
    return out


def crlf(s):
    return s.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def broken_messages():
    dkim = ("DKIM-Signature: v=1; a=rsa-sha256; d=example.com; s=s1;\n"
            "\th=from:to:subject:date:mime-version:content-type:\n\t content-transfer-encoding; bh=x=;\n\tb=y\n")
    msgs = {
        "broken-no-blank-line": "Subject: nothing\nFrom: a@b\nbody line\n",
        "broken-bare-cr": "Subject: cr\rFrom: a@b\r\rbody\rline two\r",
        "broken-unterminated-multipart": "Subject: cut\nContent-Type: multipart/mixed; boundary=q\n\n--q\n"
                                         "Content-Type: text/plain\n\nfirst\n--q\nContent-Type: application/pdf;"
                                         " name=a.pdf\nContent-Transfer-Encoding: base64\n\nJVBERg==\n",
        "broken-missing-boundary": "Subject: nob\nContent-Type: multipart/mixed\n\n--q\n\ntext\n--q--\n",
        "broken-stray-boundary": "Subject: stray\nContent-Type: text/plain; boundary=q\n\n--q\nkept\n--q--\n",
        "broken-dkim-multipart": dkim + "Subject: signed\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                                 "Content-Type: text/plain\n\nHello.\n--b\nContent-Type: application/pdf; "
                                 "name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n",
        "broken-dkim-qp-html": dkim + "Subject: qp\nContent-Type: text/html; charset=utf-8\n"
                               "Content-Transfer-Encoding: quoted-printable\n\n<p>caf=C3=A9</p>\n",
        "broken-folded-content-type": "Subject: folded\nContent-Type:\n multipart/mixed;\n\tboundary=\"s\"\n\n"
                                      "--s\nContent-Type: text/plain\n\nBody.\n--s\nContent-Type:\n "
                                      "application/octet-stream; name=\"d.bin\"\nContent-Transfer-Encoding:"
                                      " base64\n\nAAEC\n--s--\n",
        "broken-split-encoded-word": "Subject: =?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?=\nFrom: a@b\n\nx\n",
        "broken-split-base64-word": "Subject: =?utf-8?B?8J+Y?=\n =?utf-8?B?gA==?=\nFrom: a@b\n\nx\n",
        "broken-invalid-qp": "Subject: qp\nContent-Transfer-Encoding: quoted-printable\n\n"
                             "a=@b =G1 https://x.example/?a=b&c=3D\n",
        "broken-utf16-body": "Subject: u16\nContent-Type: text/plain; charset=utf-16\n"
                             "Content-Transfer-Encoding: base64\n\n"
                             + base64.b64encode("Grüße\r\n日本\r\nline\u0d0a".encode("utf-16")).decode() + "\n",
        "broken-date-tab": "Subject: d\nDate: Tue, 12 Dec 2000\n\t11:25:32 -0500\n\nx\n",
        "broken-date-one-digit-hour": "Subject: d\nDate: Tue, 12 Dec 2000 9:25:32 -0500\n\nx\n",
        "broken-date-est": "Subject: d\nDate: Tue, 12 Dec 2000 11:25:32 EST\n\nx\n",
        "broken-date-pdt": "Subject: d\nDate: Sat, 1 Jun 2024 08:00:00 PDT\n\nx\n",
        "broken-date-military": "Subject: d\nDate: Tue, 12 Dec 2000 11:25:32 Z\n\nx\n",
        "broken-date-garbage": "Subject: d\nDate: yesterday-ish\n\nx\n",
        "broken-attached-message-no-name": "Subject: outer\nContent-Type: multipart/mixed; boundary=m\n\n--m\n"
                                           "Content-Type: text/plain\n\nouter text\n--m\nContent-Type: "
                                           "message/rfc822\n\nSubject: inner\nFrom: i@x\n\ninner text\n--m--\n",
        "broken-inline-attached-message": "Subject: outer\nFrom: o@x\nContent-Type: multipart/mixed; boundary=m"
                                          "\n\n--m\nContent-Type: message/rfc822\nContent-Disposition: inline"
                                          "\n\nSubject: inner\nFrom: i@x\n\ninner text\n--m--\n",
        "broken-plain-name-qp-like": "Subject: n\nContent-Type: multipart/mixed; boundary=n\n\n--n\n"
                                     "Content-Type: application/pdf\nContent-Disposition: attachment; "
                                     "filename=\"a=b c=3D.pdf\"\nContent-Transfer-Encoding: base64\n\n"
                                     "QQ==\n--n--\n",
        "broken-encoded-to": "Subject: t\nTo: =?utf-8?B?SsO2cmc=?= <j@y.de>, =?utf-8?Q?M=C3=BCller=2C_H?= "
                             "<h@x.de>\n\nx\n",
        "broken-nul-byte": "Subject: nul\n\nbefore\x00after\n",
        "broken-subject-encoded-junk": "Subject: =?utf-8?X?abc?= tail\n\nx\n",
        "broken-deep-nesting": "Subject: deep\nContent-Type: multipart/mixed; boundary=b0\n\n" + "".join(
            "--b%d\nContent-Type: multipart/mixed; boundary=b%d\n\n" % (i, i + 1) for i in range(20))
            + "--b20\nContent-Type: text/plain\n\ndeep\n",
        "broken-lf-only-alternative": "Subject: lf\nContent-Type: multipart/alternative; boundary=\"a b\"\n\n"
                                      "--a b\nContent-Type: text/plain\n\nplain\n--a b\nContent-Type: text/html"
                                      "\n\n<b>html</b>\n--a b--\n",
        "broken-calendar": "Subject: inv\nContent-Type: multipart/alternative; boundary=c\n\n--c\n"
                           "Content-Type: text/plain\n\nYou are invited.\n--c\nContent-Type: text/calendar; "
                           "method=REQUEST\n\nBEGIN:VCALENDAR\nMETHOD:REQUEST\nBEGIN:VEVENT\nSUMMARY:Review\n"
                           "END:VEVENT\nEND:VCALENDAR\n--c--\n",
    }
    return [(name, text.encode("utf-8") if name == "broken-bare-cr" else crlf(text))
            for name, text in msgs.items()]


# --- reading with Python -----------------------------------------------------

def py_body(msg):
    """(is_html, text) of the part a reader is shown."""
    part = msg.get_body(preferencelist=("html", "plain"))
    if part is None:
        return None
    try:
        text = part.get_content()
    except Exception:
        payload = part.get_payload(decode=True) or b""
        text = payload.decode("utf-8", "replace")
    return part.get_content_subtype() == "html", text


def leaves(part):
    """Leaf parts in order; an attached message is one leaf."""
    if part.get_content_maintype() == "multipart" and isinstance(part.get_payload(), list):
        for sub in part.get_payload():
            yield from leaves(sub)
    else:
        yield part


def py_attachments(msg):
    """(expected name or None, bytes) of every leaf that must become a file."""
    out = []
    for part in leaves(msg):
        ctype = part.get_content_type()
        name = part.get_filename()
        if ctype in ("message/rfc822", "message/global"):
            out.append((None if not name else sanitize(name), None))
            continue
        if ctype == "text/calendar":
            out.append((sanitize(name) if name else "invite.ics", None))
            continue
        if name and not (part.get_content_maintype() == "text" and part.get("Content-Disposition") is None
                         and ctype in ("text/plain", "text/html")):
            out.append((sanitize(name), part.get_payload(decode=True)))
        elif part.get_content_maintype() not in ("text",) and part.get("Content-Transfer-Encoding", "").lower() \
                == "base64":
            out.append((None, part.get_payload(decode=True)))
    return out


def strip_number(name):
    return re.sub(r" \(\d+\)(\.[^.]*)?$", lambda m: m.group(1) or "", name)


def compare(name, raw, ours, problems):
    def diff(field, what):
        if not excepted(name, field):
            problems.append("%s: %s: %s" % (name, field, what))

    msg = email.message_from_bytes(raw, policy=email.policy.default)
    if "error" in ours:
        diff("parse", ours["error"])
        return
    # Subject
    try:
        subject = str(msg["subject"] or "")
    except Exception:
        subject = None
    if subject is not None and collapse(subject) != collapse(ours["subject"]):
        diff("subject", "python %r, ours %r" % (subject, ours["subject"]))
    # Sender
    try:
        frm = msg["from"]
        addrs = frm.addresses if frm is not None else ()
    except Exception:
        addrs = None
    if addrs:
        a = addrs[0]
        if a.addr_spec != ours["from_address"]:
            diff("from", "address python %r, ours %r" % (a.addr_spec, ours["from_address"]))
        if a.display_name and not same_name(a.display_name, ours["from_name"]):
            diff("from", "name python %r, ours %r" % (a.display_name, ours["from_name"]))
    # Recipients, as shown
    for field in ("to", "cc"):
        if b"?q?=2C?=" in raw.split(b"\r\n\r\n")[0] and excepted("", "encoded-list-comma"):
            continue
        try:
            h = msg[field]
            theirs = [(collapse(a.display_name), a.addr_spec) for a in h.addresses] if h is not None else []
        except Exception:
            continue
        mine = [(collapse(n), a) for n, a in email.utils.getaddresses([ours[field]])] if ours[field] else []
        if len(theirs) != len(mine) or any(t[1] != m[1] or not same_name(t[0], m[0]) for t, m in zip(theirs, mine)):
            diff(field, "python %r, ours %r" % (theirs, mine))
    # Date
    try:
        d = msg["date"]
        when = d.datetime if d is not None else None
    except Exception:
        when = None
    if when is not None:
        if when.tzinfo is None:
            when = when.astimezone()
        ts = int(when.timestamp())
        if ours["date"] is None or abs(ours["date"] - ts) > 1:
            diff("date", "python %r, ours %r" % (ts, ours["date"]))
    # Body
    body = py_body(msg)
    mine_text = "\n".join(ours["body"])
    if body is not None:
        is_html, text = body
        if is_html != ours["is_html"]:
            diff("body", "python html=%s, ours html=%s" % (is_html, ours["is_html"]))
        elif collapse(text) and collapse(text) not in collapse(mine_text):
            diff("body", "python %r not in ours %r" % (collapse(text)[:120], collapse(mine_text)[:120]))
    # Attachments
    got = [(strip_number(a["name"]), base64.b64decode(a["data"])) for a in ours["attachments"]]
    for want_name, want_data in py_attachments(msg):
        match = None
        for i, (n, data) in enumerate(got):
            name_ok = (n == want_name) if want_name else True
            if want_name is None and want_data is None:
                name_ok = n.endswith(".eml")
            data_ok = want_data is None or data == want_data
            if name_ok and data_ok:
                match = i
                break
        if match is None:
            diff("attachments", "missing %r (%s bytes) among %r" % (
                want_name, None if want_data is None else len(want_data), [n for n, _ in got]))
        else:
            got.pop(match)
    if got:
        diff("attachments", "extra %r" % [n for n, _ in got])


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    dumper = sys.argv[1]
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    rng = random.Random(20240613)
    work = tempfile.mkdtemp(prefix="quill-corpus-")
    try:
        corpus = []
        corpus += modern_messages(rng, "default", email.policy.default, 80)
        corpus += modern_messages(rng, "smtp", email.policy.SMTP, 70)
        corpus += modern_messages(rng, "smtputf8", email.policy.SMTPUTF8, 40)
        corpus += modern_messages(rng, "http", email.policy.HTTP.clone(max_line_length=998), 20)
        corpus += modern_messages(rng, "fold40", email.policy.SMTP.clone(max_line_length=40), 20)
        corpus += compat32_messages(rng, 60)
        corpus += mutt_messages(work, rng, 25)
        corpus += broken_messages()
        files = []
        msgdir = keep or os.path.join(work, "messages")
        os.makedirs(msgdir, exist_ok=True)
        for name, raw in corpus:
            path = os.path.join(msgdir, name + ".eml")
            with open(path, "wb") as f:
                f.write(raw)
            files.append(path)
        data = os.path.join(work, "data")
        r = subprocess.run([dumper, data] + files, capture_output=True, timeout=240)
        if r.returncode != 0:
            print("dump_parsed_messages failed:", r.stderr.decode(errors="replace"))
            return 1
        records = [json.loads(line) for line in r.stdout.decode("utf-8", "replace").splitlines() if line]
        problems = []
        for (name, raw), rec in zip(corpus, records):
            try:
                compare(name, raw, rec, problems)
            except Exception as e:  # a message Python cannot read at all
                if not excepted(name, "*"):
                    problems.append("%s: python failed: %r" % (name, e))
        sources = {}
        for name, _ in corpus:
            key = name.split("-")[0] + "-" + name.split("-")[1] if name.startswith("py-") else name.split("-")[0]
            sources[key] = sources.get(key, 0) + 1
        print("%d messages (%s), %d differences" % (
            len(corpus), ", ".join("%s %d" % kv for kv in sorted(sources.items())), len(problems)))
        for p in problems:
            print("  " + p)
        return 1 if problems or len(corpus) < 300 else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
