#!/usr/bin/env python3
"""Mail stores of other clients for the import and export tests, and the
check that reads an export back.

  mail_corpus.py make DIR      writes DIR/corpus.mbox, DIR/maildir, DIR/mh,
                               DIR/thunderbird/Local Folders, DIR/eml and
                               DIR/expected.json (what each mailbox must hold)
  mail_corpus.py check FORMAT OUT EXPECTED
                               reads OUT (mboxrd, maildir or eml, as
                               quillmar-cli export-mail wrote it) with Python's
                               mailbox module, and with mutt when installed,
                               and compares it with EXPECTED
"""
import email
import email.policy
import email.utils
import hashlib
import json
import mailbox
import os
import re
import shutil
import subprocess
import sys
import tempfile
from email.message import EmailMessage


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Corpus:
    def __init__(self):
        self.expected = {}
        self.n = 0

    def message(self, box, read=False, answered=False, attach=0, html=False, utf8=False, from_line=False):
        """A new message and its expectation in mailbox `box`."""
        self.n += 1
        n = self.n
        m = EmailMessage()
        m['From'] = f'Sender {n} <sender{n}@example.org>'
        m['To'] = 'reader@example.org'
        subject = f'Message {n:04d} for {box}'
        if utf8:
            subject += ' \u00fcber caf\u00e9'
        m['Subject'] = subject
        m['Date'] = f'Tue, {1 + n % 28:02d} Mar 2022 {n % 24:02d}:{n % 60:02d}:07 +0000'
        m['Message-ID'] = f'<corpus.{n}@example.org>'
        lines = [f'Body of message {n}.', 'Second line, with some text.']
        if utf8:
            lines.append('Gr\u00fc\u00dfe aus K\u00f6ln \u2014 \u20ac 5')
        if from_line:
            lines.append('From the start of a line, a word that mbox must quote.')
        lines.append('Last line.')
        body = '\n'.join(lines)
        if html:
            m.set_content(f'<html><body><p>{body}</p></body></html>', subtype='html')
        else:
            m.set_content(body + '\n')
        atts = []
        for k in range(attach):
            data = bytes((n * 7 + k + i) % 256 for i in range(300 + 97 * k))
            name = f'file{n}_{k}.bin'
            m.add_attachment(data, maintype='application', subtype='octet-stream', filename=name)
            atts.append({'name': name, 'sha': sha(data)})
        text = f'<html><body><p>{body}</p></body></html>' if html else body
        self.expected.setdefault(box, []).append({
            'date': m['Date'], 'subject': subject, 'body': text, 'attachments': atts, 'read': read, 'answered': answered})
        return m

    def mixed(self, box, count, **extra):
        """`count` messages of every kind for one mailbox."""
        out = []
        for i in range(count):
            out.append((self.message(box, read=i % 2 == 0, answered=i % 3 == 0, attach=i % 3 if i % 4 else 0,
                                     html=i % 5 == 4, utf8=i % 4 == 1, from_line=i % 3 == 1, **extra),
                        i % 2 == 0, i % 3 == 0))
        return out


def make(out):
    c = Corpus()
    os.makedirs(out, exist_ok=True)

    box = mailbox.mbox(os.path.join(out, 'corpus.mbox'))
    for m, read, answered in c.mixed('corpus', 12):
        mm = mailbox.mboxMessage(m)
        mm.set_flags(('RO' if read else 'O') + ('A' if answered else ''))
        box.add(mm)
    box.close()

    md = mailbox.Maildir(os.path.join(out, 'maildir'))
    for m, read, answered in c.mixed('maildir', 6):
        mm = mailbox.MaildirMessage(m)
        mm.set_subdir('cur' if read else 'new')
        mm.set_flags(('S' if read else '') + ('R' if answered else ''))
        md.add(mm)
    sub = md.add_folder('Sub')
    for m, read, answered in c.mixed('maildir/Sub', 4):
        mm = mailbox.MaildirMessage(m)
        mm.set_subdir('cur')
        mm.set_flags(('S' if read else '') + ('R' if answered else ''))
        sub.add(mm)

    mh = mailbox.MH(os.path.join(out, 'mh'))
    for folder, name in ((mh, 'mh'), (mh.add_folder('sub'), 'mh/sub')):
        for m, read, answered in c.mixed(name, 5):
            mm = mailbox.MHMessage(m)
            if not read:
                mm.add_sequence('unseen')
            if answered:
                mm.add_sequence('replied')
            folder.add(mm)

    # Thunderbird's layout: mbox files without extension, .msf summaries,
    # subfolders in "<name>.sbd", X-Mozilla-Status with the state.
    tb = os.path.join(out, 'thunderbird', 'Local Folders')
    os.makedirs(os.path.join(tb, 'Inbox.sbd'), exist_ok=True)

    def mozilla(path, box, count, deleted=()):
        mb = mailbox.mbox(path)
        made = c.mixed(box, count)
        entries = c.expected[box][-count:]
        for i, (m, read, answered) in enumerate(made):
            bits = (1 if read else 0) | (2 if answered else 0)
            if i in deleted:
                bits |= 8  # expunged: never imported
                c.expected[box].remove(entries[i])
            m['X-Mozilla-Status'] = f'{bits:04x}'
            m['X-Mozilla-Status2'] = '00000000'
            mb.add(mailbox.mboxMessage(m))
        mb.close()
        with open(path + '.msf', 'w') as f:
            f.write('// <!-- <mdb:mork:z v="1.4"/> -->\n')

    mozilla(os.path.join(tb, 'Inbox'), 'TB/Inbox', 7, deleted=(2, 5))
    mozilla(os.path.join(tb, 'Inbox.sbd', 'Work'), 'TB/Inbox/Work', 3)
    mozilla(os.path.join(tb, 'Trash'), 'TB/Trash', 2)
    with open(os.path.join(tb, 'msgFilterRules.dat'), 'w') as f:
        f.write('version="9"\n')

    for rel, box, count in (('2019', 'E/2019', 3), ('2019/old', 'E/2019/old', 2)):
        d = os.path.join(out, 'eml', rel)
        os.makedirs(d, exist_ok=True)
        for i, (m, read, answered) in enumerate(c.mixed(box, count)):
            if read or answered:
                m['Status'] = 'RO' if read else 'O'
                if answered:
                    m['X-Status'] = 'A'
            with open(os.path.join(d, f'mail{i}.eml'), 'wb') as f:
                f.write(m.as_bytes(policy=email.policy.SMTP))
    with open(os.path.join(out, 'expected.json'), 'w') as f:
        json.dump(c.expected, f, indent=1, sort_keys=True)


def norm(text):
    text = text.replace('\r\n', '\n').replace('\r', '\n')
    return '\n'.join(l.rstrip() for l in text.strip().split('\n'))


def content_of(msg):
    """Body text, attachment (name, sha) list of a message read back."""
    m = email.message_from_bytes(msg.as_bytes() if hasattr(msg, 'as_bytes') else msg, policy=email.policy.default)
    body = m.get_body(preferencelist=('html', 'plain'))
    text = body.get_content() if body is not None else ''
    atts = []
    for part in m.iter_attachments():
        # The parser reads "_" in a file name parameter as a blank, and a
        # name taken twice gets " (1)" in the attachments directory.
        name = re.sub(r' \(\d+\)(\.[^.]*)?$', r'\1', part.get_filename() or '').replace('_', ' ')
        atts.append({'name': name, 'sha': sha(part.get_payload(decode=True))})
    return m, text, atts


def read_export(fmt, out, rel):
    """(message, read, answered) of one exported mailbox."""
    parts = rel.split('/')
    got = []
    if fmt == 'mboxrd':
        path = os.path.join(out, *[p + '.sbd' for p in parts[:-1]], parts[-1])
        for mm in mailbox.mbox(path):
            # Python reads mboxo: undo the one ">" mboxrd added.
            raw = re.sub(rb'(?m)^>(>*From )', rb'\1', mm.as_bytes())
            got.append((raw, 'R' in mm.get_flags(), 'A' in mm.get_flags()))
    elif fmt == 'maildir':
        md = mailbox.Maildir(os.path.join(out, '.' + '.'.join(parts)), create=False)
        for key in sorted(md.keys()):
            mm = md[key]
            got.append((mm.as_bytes(), 'S' in mm.get_flags(), 'R' in mm.get_flags()))
    else:
        d = os.path.join(out, *parts)
        for name in sorted(os.listdir(d)):
            if name.endswith('.eml'):
                with open(os.path.join(d, name), 'rb') as f:
                    raw = f.read()
                m = email.message_from_bytes(raw)
                got.append((raw, 'R' in (m['Status'] or ''), 'A' in (m['X-Status'] or '')))
    return got


def mutt_view(fmt, path, rows):
    """(total, unread, subjects) as mutt shows them, or None without mutt."""
    if not shutil.which('mutt') or not shutil.which('script'):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        rc = os.path.join(tmp, 'muttrc')
        with open(rc, 'w') as f:
            f.write('set status_format="QMSTAT msgs=%m unread=%u QMEND"\n'
                    'set index_format="QMIDX|%s|QMEND"\nset sort=mailbox-order\nset quit=yes\n'
                    'set charset=utf-8\nset mark_old=no\n')
        screen = os.path.join(tmp, 'screen')
        cmd = (f"stty rows {max(rows + 6, 24)} cols 200; TERM=vt100 mutt -n -F {rc} -R -f '{path}' "
               f"-e 'push <exit>'")
        subprocess.run(['script', '-qec', cmd, screen], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, timeout=60, env=dict(os.environ, LC_ALL='C.UTF-8'))
        with open(screen, 'rb') as f:
            text = f.read().decode('utf-8', 'replace')
    stat = re.findall(r'QMSTAT msgs=(\d+) unread=(\d+) QMEND', text)
    subjects = re.findall(r'QMIDX\|(.*?)\s*\|QMEND', text)
    if not stat:
        return (-1, -1, [])
    return int(stat[-1][0]), int(stat[-1][1]), subjects


def check(fmt, out, expected_path):
    with open(expected_path) as f:
        expected = json.load(f)
    faults = []
    for rel, want in sorted(expected.items()):
        try:
            got = read_export(fmt, out, rel)
        except Exception as e:  # noqa: BLE001 - any failure to read is a fault
            faults.append(f'{rel}: cannot be read: {e}')
            continue
        if len(got) != len(want):
            faults.append(f'{rel}: {len(got)} messages, expected {len(want)}')
        by_subject = {}
        for raw, read, answered in got:
            m, text, atts = content_of(raw)
            by_subject[str(m['Subject'])] = (text, atts, read, answered, str(m['Date']))
        for w in want:
            g = by_subject.get(w['subject'])
            if g is None:
                faults.append(f'{rel}: missing {w["subject"]!r} (have {sorted(by_subject)})')
                continue
            text, atts, read, answered, date = g
            if email.utils.parsedate_to_datetime(date) != email.utils.parsedate_to_datetime(w['date']):
                faults.append(f'{rel}: {w["subject"]!r}: date {date} != {w["date"]}')
            if norm(text) != norm(w['body']):
                faults.append(f'{rel}: {w["subject"]!r}: body {norm(text)!r} != {norm(w["body"])!r}')
            key = lambda a: (a['name'].replace('_', ' '), a['sha'])
            if sorted(map(key, atts)) != sorted(map(key, w['attachments'])):
                faults.append(f'{rel}: {w["subject"]!r}: attachments {atts} != {w["attachments"]}')
            if read != w['read']:
                faults.append(f'{rel}: {w["subject"]!r}: read {read}, expected {w["read"]}')
            if answered != w['answered']:
                faults.append(f'{rel}: {w["subject"]!r}: answered {answered}, expected {w["answered"]}')
        if fmt in ('mboxrd', 'maildir'):
            parts = rel.split('/')
            path = (os.path.join(out, *[p + '.sbd' for p in parts[:-1]], parts[-1]) if fmt == 'mboxrd'
                    else os.path.join(out, '.' + '.'.join(parts)))
            view = mutt_view(fmt, path, len(want))
            if view is not None:
                total, unread, subjects = view
                want_unread = sum(1 for w in want if not w['read'])
                if (total, unread) != (len(want), want_unread):
                    faults.append(f'{rel}: mutt shows {total} messages, {unread} unread; '
                                  f'expected {len(want)}, {want_unread}')
                if sorted(subjects) != sorted(w['subject'] for w in want):
                    faults.append(f'{rel}: mutt lists {subjects}')
    for f in faults:
        print(f)
    print(f'{fmt}: {sum(len(w) for w in expected.values())} messages in {len(expected)} mailboxes checked, '
          f'{len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'make':
        make(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 5 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
