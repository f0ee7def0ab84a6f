"""The example scenarios, as people run them; and what the host command shows and keeps of a run."""
import email
import fcntl
import os
import pathlib
import pty
import re
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import termios

import road
from road import COMMAND, PLUGIN, RoadTest, escape, event_document, profile, smtp_server, to_bytes

EXAMPLES = pathlib.Path(__file__).parents[2] / "demo" / "scenarios"
SPEED_PLUGIN = os.environ.get("NOTIFYPI_SPEED_PLUGIN", "")


class ScenarioTest(RoadTest):
    def setUp(self):
        super().setUp()
        with socket.create_server(("127.0.0.1", 0)) as probe:
            self.port = probe.getsockname()[1]
        self.mailbox = self.top / "mailbox"
        examples = self.top / "scenarios"
        shutil.copytree(EXAMPLES, examples)
        configuration = examples / "configuration.xml"
        configuration.write_text(configuration.read_text().replace("2525", str(self.port)))

    def run_example(self, name, *options, plugin=PLUGIN):
        server = pathlib.Path(__file__).with_name("smtp_server.py")
        command = "exec " + shlex.join(["/usr/bin/python3", "-B", str(server), "--port",
                                        str(self.port), "--mailbox", str(self.mailbox)])
        run = road.HostRun([
            COMMAND, "host", "--plugin", plugin, "--directory", self.folder, "--json", "--settle",
            "1", "--script", self.top / "scenarios" / name, "--mail-server", command, *options])
        self.addCleanup(run.kill)
        return self.finish_host(run)

    def received(self):
        return road.MailServer.received(self)

    def test_plain(self):
        timeline = self.run_example("plain.steps")
        self.assertEqual(timeline.statuses(), [(1, -1), (2, -1), (1, 0)])
        [mail] = self.received()
        self.assertIn(b"\r\nSubject: Input Trigger at Door contact\r\n", mail.content)

    def test_outage(self):
        if not SPEED_PLUGIN:
            self.skipTest("there is no plug-in whose clocks can be driven")
        timeline = self.run_example("outage.steps", "--speed", "60", "--pace", "0.1",
                                    plugin=SPEED_PLUGIN)
        self.assertEqual(timeline.statuses()[2:], [(2, 1), (2, 0)])
        self.assertEqual([it["what"] for it in timeline.of_kind("retry")],
                         ["queued", "tried", "tried", "sent"])
        [mail] = self.received()
        names = [part.get_filename() for part in email.message_from_bytes(mail.content).walk()]
        self.assertEqual([it for it in names if it],
                         ["Video Input 2-1.mov", "Video Input 3-1.mov"])


class TranscriptTest(RoadTest):
    # Long enough for the net behind the first one, and hard to write down.
    FILED = 'file"d <secret> \\ 1\u00e4'
    CHANGED = "chang'd&secret%2"
    WEB = "web-s3cret"

    def configuration(self, delta, password, port):
        return road.notify_document(
            [smtp_server(port, login=("operator", password))], [profile()], delta=delta).replace(
                b'<Web address=""', to_bytes(f'<Web address="http://operator:{self.WEB}@localhost"'))

    def transcript(self, *steps):
        path = self.top / "transcript.txt"
        timeline = self.run_host(*steps, options=["--transcript", path])
        return timeline, path.read_text(encoding="utf-8", errors="surrogateescape")

    def test_tells_everything_but_secrets(self):
        port = self.start_server("--auth", "operator:" + self.CHANGED, "--require-auth").port
        (self.folder / "notify.xml").write_bytes(self.configuration(0, self.FILED, port))
        # A program that says aloud what it is given.
        self.replace_curl(f'cat >input; cat input; cat input >&2; exec {road.CURL} "$@" <input')
        timeline, text = self.transcript(
            ("event", event_document(message=f"Lost: {self.FILED}")), "wait idle", "tick",
            ("update", self.configuration(1, self.CHANGED, port)), ("event", event_document()))
        self.assertEqual(timeline.statuses(), [(1, 1), (1, -1), (1, 0)])
        for secret in (self.FILED, self.CHANGED, self.WEB):
            told = escape(secret)
            for form in (secret, told, told.replace("'", "&apos;"), secret.replace('"', '\\"'),
                         secret.replace("\\", "\\\\").replace('"', '\\"')):
                self.assertNotIn(form, text)
        # All that happened is there, under the same words.
        log = [line for line in timeline.log() if not line.startswith("user = ")]
        for line in (*log, 'log, level 25: user = "operator:[hidden]"', "user = [hidden]", "exit 67 after", "exit 0 after",
                     "IOCTL 1: lends the worker", "Write of an event: document of", "  tick ",
                     'username="operator"', "status document of", "Unload = 0 after"):
            self.assertIn(line, text)
        self.assertEqual(len(re.findall(r" launch +program ", text)),
                         len(timeline.of_kind("launch")))
        calls = re.findall(r" call +(\d+) ", text)
        self.assertEqual(sorted(calls), sorted(re.findall(r" return +(\d+) ", text)))

    def test_counts_frames(self):
        self.configure([self.start_server().port])
        subprocess.run(
            ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "testsrc2=size=64x48:rate=25:duration=200", "-c:v", "mpeg4", self.top / "gate.mp4"],
            check=True)
        _, text = self.transcript("camera 66049 mpeg4 gate.mp4", "wait 3")
        alone = re.findall(r" frame +stream 66049, \d+ bytes, (?:no )?key frame, taken", text)
        self.assertEqual(len(alone), 5)
        [counted] = re.findall(r" frame +stream 66049: (\d+) more, \d+ bytes, \d+ of them key "
                               r"frames, (\d+) taken; (\d+) more back", text)
        self.assertEqual(len(set(counted)), 1)
        self.assertGreater(int(counted[0]), 40)


class TerminalTest(RoadTest):
    """What the command shows on a terminal of 60 columns."""

    def run_on_terminal(self, *options, until, wanted, environment=None):
        """What was shown until the signal, and from then on; the exit status must be 0."""
        ours, theirs = pty.openpty()
        self.addCleanup(os.close, ours)
        fcntl.ioctl(theirs, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 60, 0, 0))
        before = termios.tcgetattr(theirs)
        process = subprocess.Popen(
            [COMMAND, "host", "--plugin", PLUGIN, "--directory", self.folder, *options],
            stdin=theirs, stdout=theirs, stderr=theirs,
            env={**os.environ, "TERM": "xterm", **(environment or {})})
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        shown = b""
        while until not in shown:
            shown += os.read(ours, 4096)
        process.send_signal(wanted)
        # What is left of the picture is behind the end of the process.
        ended = False
        while not ended:
            ended = process.poll() is not None
            while select.select([ours], [], [], 0.1)[0]:
                shown += os.read(ours, 4096)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(termios.tcgetattr(theirs), before)
        os.close(theirs)
        return shown

    def test_watch(self):
        self.configure([self.start_server().port], [profile(description="Gate \u00e4" * 30)])
        event = self.top / "event.xml"
        event.write_bytes(event_document(message="Testing Profile"))
        shown = self.run_on_terminal("--watch", "--event", event, "--settle", "30",
                                     until=b"1 delivered", wanted=signal.SIGINT)
        # Drawings leave the terminal as it was: lines wrap, no colour is left on.
        self.assertEqual(shown.count(b"\x1b[?7l"), shown.count(b"\x1b[?7h"))
        self.assertEqual(re.sub(rb"\x1b\[(1|3[123])m[^\x1b\n]*\x1b\[0m", b"", shown).count(b"m\x1b"),
                         0)
        self.assertIn(b"\x1b[1m", shown)
        plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).decode()
        self.assertLessEqual(max(len(line) for line in plain.splitlines()), 60)

    def test_no_colour(self):
        self.configure([self.start_server().port])
        shown = self.run_on_terminal("--watch", until=b"Loaded", wanted=signal.SIGTERM,
                                     environment={"NO_COLOR": "1"})
        self.assertEqual(re.findall(rb"\x1b\[[0-9;]*m", shown), [])

    def test_bar_while_a_file_is_fed(self):
        self.configure([self.start_server().port])
        video = self.top / "gate.mp4"
        subprocess.run(
            ["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "testsrc2=size=64x48:rate=10:duration=60", "-c:v", "mpeg4", video], check=True)
        shown = self.run_on_terminal("--camera", f"66049 mpeg4 {video}", "--before", "60",
                                     until=b" of 600", wanted=signal.SIGINT)
        bars = re.findall(rb"\[([#-]{24})\] +(\d+) %  feeding 1 file: (\d+) of 600", shown)
        self.assertTrue(bars)
        # It is gone in the end, and what was printed is not: the last thing is a line of the host.
        self.assertTrue(shown.endswith(b"host      unloaded\r\n"), shown[-200:])


if __name__ == "__main__":
    road.main()
